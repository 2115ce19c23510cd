#include "cmdproc/child_process.h"

#include <csignal>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace cmdproc {
namespace {

// The terminal lent to a program that stopped for it, as a shell gives a
// job its terminal: in a group of its own, the program may not read the
// terminal, nor change its settings, until its group is the terminal's
// foreground. Once lent, the terminal's keys reach the program itself.
class TerminalLoan {
 public:
  TerminalLoan() {
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      if (terminal_ < 0 && tcgetpgrp(stream) == getpgrp()) terminal_ = stream;
    }
  }
  // Taken back when the program has ended. Our group is then in the
  // background, where taking it would stop us but for SIGTTOU blocked.
  ~TerminalLoan() {
    if (!lent_) return;
    sigset_t stop;
    sigset_t ours;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &stop, &ours);
    tcsetpgrp(terminal_, getpgrp());
    pthread_sigmask(SIG_SETMASK, &ours, nullptr);
  }
  TerminalLoan(const TerminalLoan&) = delete;
  TerminalLoan& operator=(const TerminalLoan&) = delete;

  // Lends the terminal when the program, which leads its group, has stopped
  // for it, and lets it go on.
  void LendIfWanted(pid_t pid) noexcept {
    siginfo_t stopped{};
    if (terminal_ < 0 || waitid(P_PID, static_cast<id_t>(pid), &stopped, WSTOPPED | WNOHANG) != 0 ||
        stopped.si_pid != pid || (stopped.si_status != SIGTTIN && stopped.si_status != SIGTTOU))
      return;
    lent_ = lent_ || tcsetpgrp(terminal_, pid) == 0;
    kill(-pid, SIGCONT);
  }

 private:
  int terminal_ = -1;  // a stream of ours on the terminal whose foreground we are
  bool lent_ = false;
};

}  // namespace

SpawnResult SpawnChild(const std::string& path, const std::vector<std::string>& arguments,
                       const std::vector<StreamReplacement>& replacements) {
  platform::ProcessStart start{path, arguments};
  start.replacements = replacements;
  // A group of its own, so that ending it ends all it started; and it ends
  // with us, so that a processor killed outright leaves no scan holding the
  // scanner.
  start.grouping = platform::ProcessStart::Grouping::NewGroup;
  start.endsWithParent = true;
  const platform::StartedProcess started = platform::StartProcess(start);
  return {started.pid, started.error};
}

std::optional<int> WaitForChild(pid_t pid, const std::function<void()>& tick) {
  TerminalLoan terminal;
  return platform::WaitForExit(pid, [&] {
    terminal.LendIfWanted(pid);
    if (tick) tick();
  });
}

}  // namespace cmdproc
