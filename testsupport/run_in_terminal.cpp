#include "testsupport/run_in_terminal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

Outcome RunInTerminal(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& directory, const std::string& typed, std::chrono::seconds limit) {
  Outcome outcome;
  int terminal = -1;
  int side = -1;
  winsize size{24, 100, 0, 0};
  if (openpty(&terminal, &side, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    return outcome;
  }
  fcntl(terminal, F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int descriptor : {0, 1, 2}) posix_spawn_file_actions_adddup2(&actions, side, descriptor);
  posix_spawn_file_actions_addclose(&actions, side);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  const SpawnArguments argv(program, arguments);
  pid_t pid = -1;
  const int spawnError = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.Vector(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(side);
  if (spawnError != 0) {
    ADD_FAILURE() << "cannot run " << program << ": " << std::strerror(spawnError);
    close(terminal);
    return outcome;
  }
  if (!typed.empty()) {
    EXPECT_EQ(write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  }

  // The terminal reads as ended (EIO) once every program on it has closed it.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd watched{terminal, POLLIN, 0};
    const int ready = left.count() > 0 ? poll(&watched, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      ADD_FAILURE() << program << " did not end within " << limit.count() << " s; it wrote:\n" << outcome.out;
      kill(pid, SIGKILL);
      break;
    }
    const ssize_t count = read(terminal, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    outcome.out.append(buffer, static_cast<std::size_t>(count));
  }
  close(terminal);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

}  // namespace testsupport
