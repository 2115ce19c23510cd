/*
 * Starts a program under forkpty and keeps the master side of its pseudo-terminal, appending
 * everything read from it to shown_. WaitFor and ReadToEnd both read through ReadSome against a
 * single deadline. Close drops the master, which is how the program sees its window go. Wait then
 * reaps the child, and waited_ keeps the destructor or a second call from waiting again.
 * RunInTerminal runs these steps in that order.
 */
#include "testsupport/run_in_terminal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

TerminalSession::TerminalSession(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                 const std::filesystem::path& directory)
    : program_(program.string()) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  const ExecWords argv(std::move(words));
  const std::string where = directory.string();
  winsize size{24, 100, 0, 0};
  // forkpty makes the terminal the child's controlling one, in a session of
  // its own, as a terminal window does: its Ctrl+C and its hang-up reach
  // the program. The child only changes directory and executes.
  int terminal = -1;
  pid_ = forkpty(&terminal, nullptr, nullptr, &size);
  if (pid_ == 0) {
    // Nothing else runs in the child, so exit status 127 marks that chdir or execve failed.
    if (chdir(where.c_str()) == 0) execve(program_.c_str(), argv.Vector(), environ);
    _exit(127);
  }
  if (pid_ < 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    return;
  }
  terminal_.Reset(terminal);
  // Programs started later must not inherit the master; a copy left open in them would keep the
  // program from seeing its terminal go away after Close.
  fcntl(terminal_.Get(), F_SETFD, FD_CLOEXEC);
}

TerminalSession::~TerminalSession() {
  // Closing first hangs up the terminal, so a program still reading it can end before Wait.
  Close();
  if (pid_ > 0 && !waited_) Wait();
}

void TerminalSession::Type(const std::string& typed) {
  EXPECT_EQ(write(terminal_.Get(), typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
}

bool TerminalSession::ReadSome(std::chrono::steady_clock::time_point deadline) {
  char buffer[4096];
  while (true) {
    // Rounding up keeps a last fraction of a millisecond a real wait: with 0.4 ms left, it polls
    // for 1 ms instead of giving up.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd watched{terminal_.Get(), POLLIN, 0};
    const int ready = left.count() > 0 ? poll(&watched, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t count = read(terminal_.Get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    // The terminal reads as ended (EIO) once every program on it has closed it.
    if (count <= 0) return false;
    shown_.append(buffer, static_cast<std::size_t>(count));
    return true;
  }
}

bool TerminalSession::WaitFor(const std::string& text, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (shown_.find(text) == std::string::npos) {
    // The text is sought in all of shown_, so it may arrive split across several reads. After
    // Close there is no terminal, and the wait fails at once.
    if (!terminal_ || !ReadSome(deadline)) {
      ADD_FAILURE() << program_ << " did not show \"" << text << "\" within " << limit.count() << " s; it showed:\n"
                    << shown_;
      return false;
    }
  }
  return true;
}

bool TerminalSession::ReadToEnd(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (terminal_ && ReadSome(deadline)) {
  }
  // Any stop before the deadline counts as the terminal having ended.
  if (std::chrono::steady_clock::now() < deadline) return true;
  ADD_FAILURE() << program_ << " did not end within " << limit.count() << " s; it wrote:\n" << shown_;
  if (pid_ > 0) kill(pid_, SIGKILL);
  return false;
}

void TerminalSession::Close() { terminal_.Reset(); }

int TerminalSession::Wait(std::chrono::seconds limit) {
  if (pid_ <= 0 || waited_) return -1;
  // When pidfd_open fails, the timed poll is skipped and waitpid below waits without a limit.
  const platform::UniqueFd ended(static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)));
  pollfd watched{ended.Get(), POLLIN, 0};
  if (ended && poll(&watched, 1, static_cast<int>(limit.count() * 1000)) == 0) {
    ADD_FAILURE() << program_ << " did not end within " << limit.count() << " s; it showed:\n" << shown_;
    kill(pid_, SIGKILL);
  }
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  waited_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Outcome RunInTerminal(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& directory, const std::string& typed, std::chrono::seconds limit) {
  TerminalSession session(program, arguments, directory);
  if (!typed.empty()) session.Type(typed);
  session.ReadToEnd(limit);
  session.Close();
  Outcome outcome;
  // ReadToEnd and Wait each get the whole limit, so a run can take up to twice it.
  outcome.status = session.Wait(limit);
  outcome.out = session.Shown();
  return outcome;
}

}  // namespace testsupport
