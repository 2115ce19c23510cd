// What the processor does with signals while a program runs, as a shell
// does: Ctrl+C and Ctrl+\ are the program's, and the processor waits for it
// to end; a hang-up (the terminal went away) or a request to end is passed
// on to the program, which is ended, so that nothing is left running and
// its unfinished file is removed before the processor itself ends. The
// program leads a process group of its own (child_process.h), so that all
// it started is ended with it; the terminal signals only the processor's
// group, so each keypress is passed on to the program's, once.
//
//   InterruptionGuard guard;     // before the program starts
//   ... wait, calling guard.PassOn(pid) whenever the wait is interrupted ...
//   guard.EndLeftovers(pid);     // once it has ended
//   if (guard.Interrupted()) ... "cancelled" ...
//   guard.EndIfAsked();          // after cleaning up: ends the processor on a hang-up
#pragma once

#include <csignal>
#include <iterator>
#include <sys/types.h>

namespace cmdproc {

// The signals the processor takes while a program runs.
inline constexpr int ProgramSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};
// Of those, the signals of the terminal's keys, passed on to the program.
inline constexpr int KeySignals[] = {SIGINT, SIGQUIT};

// The signals by which the kernel answers a failed write (a closed pipe, a
// file-size limit). The processor ignores them, so that such a write of its
// own fails with EPIPE or EFBIG instead of ending it.
inline constexpr int WriteFailureSignals[] = {SIGPIPE, SIGXFSZ};
void TakeWriteFailuresAsErrors() noexcept;

class InterruptionGuard {
 public:
  InterruptionGuard();
  ~InterruptionGuard();
  InterruptionGuard(const InterruptionGuard&) = delete;
  InterruptionGuard& operator=(const InterruptionGuard&) = delete;

  // A keyboard interrupt came while the program ran.
  [[nodiscard]] bool Interrupted() const noexcept;
  // The processor was asked to end (SIGHUP, SIGTERM): the signal, or 0.
  [[nodiscard]] int EndRequested() const noexcept;
  // Passes each keypress and an end request on to the program's group,
  // whose leader is `group`: the request at once politely, after a grace
  // period for good. Call it whenever the wait wakes.
  void PassOn(pid_t group) noexcept;
  // Once the program has ended: when the processor was asked to end,
  // whatever the program left in its group is killed, so that nothing
  // outlives the grace period (or holds the program's error output open).
  void EndLeftovers(pid_t group) noexcept;
  // Ends the processor by the signal that asked it to end, if one did.
  void EndIfAsked() noexcept;

 private:
  struct sigaction saved_[std::size(ProgramSignals)] = {};  // in ProgramSignals' order
  int keypressesPassed_[std::size(KeySignals)] = {};  // of each key, in KeySignals' order
  long passedOnAt_ = 0;  // monotonic milliseconds of the polite request, 0: none yet
  bool killed_ = false;
};

}  // namespace cmdproc
