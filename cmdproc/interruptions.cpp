#include "cmdproc/interruptions.h"

#include <ctime>
#include <iterator>
#include <unistd.h>

namespace cmdproc {
namespace {

// How many of each key's signal came.
volatile std::sig_atomic_t keypresses[std::size(KeySignals)] = {};
volatile std::sig_atomic_t endSignal = 0;

// scanimage cancels at the first signal and gives up at the second; a
// program still there after this long is not going to end by itself.
constexpr long GraceMs = 5000;

extern "C" void NoteSignal(int signal) {
  for (std::size_t index = 0; index < std::size(KeySignals); ++index) {
    if (signal != KeySignals[index]) continue;
    keypresses[index] = keypresses[index] + 1;
    return;
  }
  endSignal = signal;
}

long NowMs() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

InterruptionGuard::InterruptionGuard() {
  for (volatile std::sig_atomic_t& count : keypresses) count = 0;
  endSignal = 0;
  struct sigaction noting {};
  noting.sa_handler = NoteSignal;
  sigemptyset(&noting.sa_mask);
  // No SA_RESTART: the wait must wake to pass an end request on.
  noting.sa_flags = 0;
  for (std::size_t index = 0; index < std::size(ProgramSignals); ++index)
    sigaction(ProgramSignals[index], &noting, &saved_[index]);
}

InterruptionGuard::~InterruptionGuard() {
  for (std::size_t index = 0; index < std::size(ProgramSignals); ++index)
    sigaction(ProgramSignals[index], &saved_[index], nullptr);
}

bool InterruptionGuard::Interrupted() const noexcept {
  for (const volatile std::sig_atomic_t& count : keypresses)
    if (count != 0) return true;
  return false;
}

int InterruptionGuard::EndRequested() const noexcept { return endSignal; }

void InterruptionGuard::PassOn(pid_t group) noexcept {
  // scanimage cancels at the first Ctrl+C and gives up at the second: each
  // is passed on by itself.
  for (std::size_t index = 0; index < std::size(KeySignals); ++index) {
    for (; keypressesPassed_[index] < keypresses[index]; ++keypressesPassed_[index]) kill(-group, KeySignals[index]);
  }
  if (endSignal == 0 || killed_) return;
  if (passedOnAt_ == 0) {
    kill(-group, SIGTERM);
    passedOnAt_ = NowMs();
  } else if (NowMs() - passedOnAt_ >= GraceMs) {
    kill(-group, SIGKILL);
    killed_ = true;
  }
}

void InterruptionGuard::EndLeftovers(pid_t group) noexcept {
  if (endSignal == 0 || killed_) return;
  kill(-group, SIGKILL);
  killed_ = true;
}

void TakeWriteFailuresAsErrors() noexcept {
  for (const int signal : WriteFailureSignals) std::signal(signal, SIG_IGN);
}

void InterruptionGuard::EndIfAsked() noexcept {
  const int signal = endSignal;
  if (signal == 0) return;
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  raise(signal);
}

}  // namespace cmdproc
