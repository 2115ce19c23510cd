// Double fork with a report pipe: the middle process starts a new session,
// forks the program and exits, so we reap it straight away and the program
// is adopted by init. The report pipe is closed on exec, so reading it to
// its end tells whether the exec worked. The middle process stays until we
// have opened the program's process descriptor, so that the pid cannot be
// reaped and reused before then.
#include "platform/session/detached_process.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace platform {
namespace {

struct Report {
  enum Kind : int { Started, ExecFailed } kind;
  int value;  // the program's pid, or errno of the failed exec
};

void Send(int descriptor, Report report) noexcept {
  [[maybe_unused]] const ssize_t written = write(descriptor, &report, sizeof report);
}

[[noreturn]] void RunMiddle(int reportFd, int goFd, const char* path, char* const* argv,
                           bool stdinFromNull) noexcept {
  setsid();
  const pid_t pid = fork();
  if (pid == 0) {
    if (stdinFromNull) {
      const int null = open("/dev/null", O_RDONLY);
      if (null >= 0 && null != STDIN_FILENO) {
        dup2(null, STDIN_FILENO);
        close(null);
      }
    }
    execv(path, argv);
    Send(reportFd, {Report::ExecFailed, errno});
    _exit(127);
  }
  if (pid < 0) {
    Send(reportFd, {Report::ExecFailed, errno});
    _exit(0);
  }
  Send(reportFd, {Report::Started, pid});
  close(reportFd);
  char ignored = 0;
  while (read(goFd, &ignored, 1) < 0 && errno == EINTR) {
  }
  _exit(0);
}

int OpenPidDescriptor(pid_t pid) noexcept { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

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
  // Everything the forked processes need is built before forking: after a
  // fork in a threaded program only async-signal-safe calls are allowed.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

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
    RunMiddle(pipeFds[1], goFds[0], program.c_str(), argv.data(), stdinFromNull);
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
      descriptor = OpenPidDescriptor(started);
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
