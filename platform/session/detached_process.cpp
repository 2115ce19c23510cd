// Double fork with a report pipe: the middle process starts a new session,
// starts the program and exits, so we reap it straight away and the program
// is adopted by init. The middle process reports the program's pid or why it
// could not be started, and closes the pipe. The middle process stays until we
// have opened the program's process descriptor, so that the pid cannot be
// reaped and reused before then.
#include "platform/session/detached_process.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

#include "platform/process.h"

namespace platform {
namespace {

struct Report {
  enum Kind : int { Started, ExecFailed } kind;
  int value;  // the program's pid, or errno of the failed exec
};

void Send(int descriptor, Report report) noexcept {
  [[maybe_unused]] const ssize_t written = write(descriptor, &report, sizeof report);
}

[[noreturn]] void RunMiddle(int reportFd, int goFd, const PreparedStart& program) noexcept {
  setsid();
  const StartedProcess started = program.Start();
  if (started.pid < 0) {
    Send(reportFd, {Report::ExecFailed, started.error});
    _exit(0);
  }
  Send(reportFd, {Report::Started, started.pid});
  close(reportFd);
  char ignored = 0;
  while (read(goFd, &ignored, 1) < 0 && errno == EINTR) {
  }
  _exit(0);
}

}  // namespace

void DetachedProcess::WaitForEnd() const {
  // Without a descriptor the process had already ended when it was opened.
  if (!pidDescriptor_) return;
  pollfd watch{pidDescriptor_.Get(), POLLIN, 0};
  while (poll(&watch, 1, -1) < 0 && errno == EINTR) {
  }
}

DetachedStart SpawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                            bool stdinFromNull) {
  // Everything the middle process needs is built before forking: after a
  // fork in a threaded program only async-signal-safe calls are allowed.
  // It starts the program in the session it has made, so the program is
  // not that session's leader.
  ProcessStart start{program, arguments};
  if (stdinFromNull) start.nullStreams.push_back(STDIN_FILENO);
  const PreparedStart prepared(start);

  int pipeFds[2];
  int goFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {std::nullopt, errno};
  if (pipe2(goFds, O_CLOEXEC) != 0) {
    const int error = errno;
    close(pipeFds[0]);
    close(pipeFds[1]);
    return {std::nullopt, error};
  }
  const pid_t middle = fork();
  if (middle == 0) {
    close(pipeFds[0]);
    close(goFds[1]);
    RunMiddle(pipeFds[1], goFds[0], prepared);
  }
  const int forkError = errno;
  close(pipeFds[1]);
  close(goFds[0]);
  if (middle < 0) {
    close(pipeFds[0]);
    close(goFds[1]);
    return {std::nullopt, forkError};
  }

  pid_t started = -1;
  int descriptor = -1;
  // The middle process ending without a word is a failure too, though it
  // leaves no errno: told as the start having failed for lack of resources.
  int error = EAGAIN;
  Report report{};
  ssize_t count = 0;
  while ((count = read(pipeFds[0], &report, sizeof report)) != 0) {
    if (count < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (count != sizeof report) continue;
    if (report.kind == Report::Started) {
      started = report.value;
      descriptor = OpenProcessDescriptor(started);
      close(std::exchange(goFds[1], -1));
    } else {
      error = report.value;
    }
  }
  close(pipeFds[0]);
  if (goFds[1] >= 0) close(goFds[1]);
  while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (started < 0) return {std::nullopt, error};
  return {DetachedProcess(descriptor), 0};
}

}  // namespace platform
