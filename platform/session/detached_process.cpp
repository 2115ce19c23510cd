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

DetachedProcess::DetachedProcess(DetachedProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), pidDescriptor_(std::exchange(other.pidDescriptor_, -1)) {}

DetachedProcess& DetachedProcess::operator=(DetachedProcess&& other) noexcept {
  if (this != &other) {
    if (pidDescriptor_ >= 0) close(pidDescriptor_);
    pid_ = std::exchange(other.pid_, -1);
    pidDescriptor_ = std::exchange(other.pidDescriptor_, -1);
  }
  return *this;
}

DetachedProcess::~DetachedProcess() {
  if (pidDescriptor_ >= 0) close(pidDescriptor_);
}

void DetachedProcess::WaitForEnd() const {
  // Without a descriptor the process had already ended when it was opened.
  if (pidDescriptor_ < 0) return;
  pollfd watch{pidDescriptor_, POLLIN, 0};
  while (poll(&watch, 1, -1) < 0 && errno == EINTR) {
  }
}

std::optional<DetachedProcess> SpawnDetached(const std::string& program, const std::vector<std::string>& arguments,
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
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  if (pipe2(goFds, O_CLOEXEC) != 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return std::nullopt;
  }
  const pid_t middle = fork();
  if (middle == 0) {
    close(pipeFds[0]);
    close(goFds[1]);
    RunMiddle(pipeFds[1], goFds[0], prepared);
  }
  close(pipeFds[1]);
  close(goFds[0]);
  if (middle < 0) {
    close(pipeFds[0]);
    close(goFds[1]);
    return std::nullopt;
  }

  pid_t started = -1;
  int descriptor = -1;
  bool execFailed = false;
  Report report{};
  ssize_t count = 0;
  while ((count = read(pipeFds[0], &report, sizeof report)) != 0) {
    if (count < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (count != sizeof report) continue;
    if (report.kind == Report::Started) {
      started = report.value;
      descriptor = OpenProcessDescriptor(started);
      close(std::exchange(goFds[1], -1));
    } else {
      execFailed = true;
    }
  }
  close(pipeFds[0]);
  if (goFds[1] >= 0) close(goFds[1]);
  while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (execFailed || started < 0) {
    if (descriptor >= 0) close(descriptor);
    return std::nullopt;
  }
  return DetachedProcess(started, descriptor);
}

}  // namespace platform
