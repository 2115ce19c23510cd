#include "cmdproc/child_process.h"

#include "cmdproc/interruptions.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace cmdproc {
namespace {

// posix_spawn's attribute and action objects, destroyed on every path.
class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_init(&actions_);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : WriteFailureSignals) sigaddset(&defaults, signal);
    for (const int signal : ProgramSignals) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  void Replace(const StreamReplacement& replacement) {
    posix_spawn_file_actions_adddup2(&actions_, replacement.source, replacement.stream);
  }
  const posix_spawn_file_actions_t* Actions() const noexcept { return &actions_; }
  const posix_spawnattr_t* Attributes() const noexcept { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

}  // namespace

SpawnResult SpawnChild(const std::string& path, const std::vector<std::string>& arguments,
                       const std::vector<StreamReplacement>& replacements) {
  SpawnSettings settings;
  for (const StreamReplacement& replacement : replacements) settings.Replace(replacement);
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  SpawnResult result;
  result.error =
      posix_spawn(&result.pid, path.c_str(), settings.Actions(), settings.Attributes(), argv.data(), environ);
  return result;
}

std::optional<int> WaitForChild(pid_t pid, const std::function<void()>& tick) {
  int status = 0;
  if (!tick) {
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return std::nullopt;
    }
    return status;
  }
  constexpr int TickMs = 250;
  // The process's own descriptor wakes the wait the moment it ends; where
  // the kernel has none, the wait wakes at each tick.
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  std::optional<int> result;
  while (true) {
    const pid_t waited = waitpid(pid, &status, WNOHANG);
    if (waited == pid) {
      result = status;
      break;
    }
    if (waited < 0 && errno != EINTR) break;
    pollfd watched{ended, POLLIN, 0};
    poll(&watched, ended >= 0 ? 1 : 0, TickMs);
    tick();
  }
  const int error = errno;
  if (ended >= 0) close(ended);
  errno = error;
  return result;
}

}  // namespace cmdproc
