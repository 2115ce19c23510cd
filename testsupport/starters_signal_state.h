// The signal state a starter of programs has in the product, for as long as
// a test needs it: SIGPIPE and SIGXFSZ ignored, as cmd.exe and the window
// ignore them, and SIGUSR2 blocked in this thread. Put back as it was when
// the object goes. A program's /proc/self/status tells what it inherited.
//
//   const testsupport::StartersSignalState odd;
//   ... start `grep ^Sig /proc/self/status` ...
//   EXPECT_EQ(testsupport::SignalsIn(output, "SigIgn"), std::vector<int>{});
#pragma once

#include <charconv>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace testsupport {

class StartersSignalState {
 public:
  StartersSignalState() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &pipe_);
    sigaction(SIGXFSZ, &ignore, &fileSize_);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &blocked, &mask_);
  }
  ~StartersSignalState() {
    pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    sigaction(SIGXFSZ, &fileSize_, nullptr);
    sigaction(SIGPIPE, &pipe_, nullptr);
  }
  StartersSignalState(const StartersSignalState&) = delete;
  StartersSignalState& operator=(const StartersSignalState&) = delete;

 private:
  struct sigaction pipe_ {};
  struct sigaction fileSize_ {};
  sigset_t mask_{};
};

// The signals of the `field` line ("SigIgn", "SigBlk") of a program's
// /proc/PID/status text, leaving out those the C library keeps for itself
// (those sigfillset leaves out): glibc refuses to change them, so they
// may stay as the starter had them, and no program can name them. Nothing when the text has no such line.
inline std::optional<std::vector<int>> SignalsIn(std::string_view status, std::string_view field) {
  const std::string text = "\n" + std::string(status);
  const std::string start = "\n" + std::string(field) + ":\t";
  const std::size_t at = text.find(start);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t from = at + start.size();
  const std::string_view hex = std::string_view(text).substr(from, text.find('\n', from) - from);
  unsigned long long bits = 0;
  if (std::from_chars(hex.data(), hex.data() + hex.size(), bits, 16).ec != std::errc()) return std::nullopt;
  sigset_t usable;
  sigfillset(&usable);
  std::vector<int> signals;
  for (int signal = 1; signal <= 64; ++signal) {
    if ((bits >> (signal - 1) & 1U) != 0 && sigismember(&usable, signal) == 1) signals.push_back(signal);
  }
  return signals;
}

}  // namespace testsupport
