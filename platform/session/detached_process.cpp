// Double fork with a report pipe: the middle process starts a new session,
// starts the program and exits, so we reap it straight away and the program
// is adopted by init. The middle process reports the program's pid or why it
// could not be started; its exit closes the pipe.
#include "platform/session/detached_process.h"

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

struct Report {
  enum Kind : int { Started, ExecFailed } kind;
  int value;  // the program's pid, or errno of the failed exec
};

void Send(int descriptor, Report report) noexcept {
  [[maybe_unused]] const ssize_t written = write(descriptor, &report, sizeof report);
}

[[noreturn]] void RunMiddle(int reportFd, const PreparedStart& program) noexcept {
  setsid();
  const StartedProcess started = program.Start();
  if (started.pid < 0) {
    Send(reportFd, {Report::ExecFailed, started.error});
  } else {
    Send(reportFd, {Report::Started, started.pid});
  }
  _exit(0);
}

}  // namespace

DetachedStart SpawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                            bool stdinFromNull) {
  // Everything the middle process needs is built before forking: after a
  // fork in a threaded program only async-signal-safe calls are allowed.
  // It starts the program in the session it has made, so the program is
  // not that session's leader.
  ProcessStart start{program, arguments};
  if (stdinFromNull) start.nullStreams.push_back(STDIN_FILENO);
  const PreparedStart prepared(start);

  Pipe reports = OpenPipe();
  if (!reports.readEnd) return {std::nullopt, errno};
  const pid_t middle = fork();
  if (middle == 0) {
    // Closed by hand, which is async-signal-safe: the middle process leaves
    // through _exit, which runs no destructors.
    reports.readEnd.Reset();
    RunMiddle(reports.writeEnd.Get(), prepared);
  }
  const int forkError = errno;
  // The write end is the middle process's: the reports end when it exits.
  reports.writeEnd.Reset();
  if (middle < 0) return {std::nullopt, forkError};

  pid_t started = -1;
  // The middle process ending without a word is a failure too, though it
  // leaves no errno: told as the start having failed for lack of resources.
  int error = EAGAIN;
  Report report{};
  ssize_t count = 0;
  while ((count = read(reports.readEnd.Get(), &report, sizeof report)) != 0) {
    if (count < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (count != sizeof report) continue;
    if (report.kind == Report::Started) {
      started = report.value;
    } else {
      error = report.value;
    }
  }
  while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (started < 0) return {std::nullopt, error};
  return {started, 0};
}

}  // namespace platform
