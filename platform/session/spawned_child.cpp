#include "platform/session/spawned_child.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// Our environment with `extra` put over it, as posix_spawn takes it.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> merged = extra;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view name = NameOf(*entry);
    bool replaced = false;
    for (const std::string& own : extra) replaced = replaced || NameOf(own) == name;
    if (!replaced) merged.emplace_back(*entry);
  }
  return merged;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

SpawnedChild SpawnChild(const ChildStart& start) {
  std::vector<std::string> arguments = start.arguments;
  std::vector<std::string> environment = MergedEnvironment(start.extraEnvironment);
  const std::vector<char*> argv = Pointers(arguments);
  const std::vector<char*> envp = Pointers(environment);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (start.outputDescriptor >= 0) {
    posix_spawn_file_actions_adddup2(&actions, start.outputDescriptor, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, start.outputDescriptor, STDERR_FILENO);
  }
  SpawnedChild child;
  const int error = posix_spawn(&child.pid, start.program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return {-1, -1, error};
  // Our unreaped child keeps its pid, so the descriptor names the right one.
  child.pidDescriptor = static_cast<int>(syscall(SYS_pidfd_open, child.pid, 0));
  return child;
}

std::optional<int> ReapIfEnded(pid_t pid) {
  int status = 0;
  pid_t reaped = 0;
  while ((reaped = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (reaped == 0) return std::nullopt;
  return status;
}

std::string DescribeEnd(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) return "signal " + std::to_string(WTERMSIG(waitStatus));
  return "status " + std::to_string(WEXITSTATUS(waitStatus));
}

}  // namespace platform
