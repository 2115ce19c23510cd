// Test support: running a program on a pseudo-terminal, as it runs in a
// terminal window, and collecting everything it drew there.
//
//   const Outcome outcome = RunInTerminal(bin / "cmd.exe", {" /c C:\\tmp\\x.cmd"}, directory, "\n");
//   // outcome.out holds standard output and error as the terminal got them
//
//   TerminalSession session(bin / "cmd.exe", {" /c C:\\tmp\\x.cmd"}, directory);
//   session.WaitFor("Scanning:");   // then type, close the window, ...
//   session.Type("\x03");
#pragma once

#include "platform/unique_fd.h"
#include "testsupport/run_program.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// A program started as the leader of a session of its own, whose standard
// streams are a new pseudo-terminal: what a terminal window gives it.
class TerminalSession {
 public:
  TerminalSession(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& directory);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  [[nodiscard]] pid_t Pid() const noexcept { return pid_; }
  // Everything the terminal showed so far.
  [[nodiscard]] const std::string& Shown() const noexcept { return shown_; }
  void Type(const std::string& typed);
  // Reads what the terminal shows until it holds `text`; false (the test
  // failed) when it has not after `limit` or the terminal ended first.
  bool WaitFor(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60));
  // Reads until every program on the terminal has closed it; false (the
  // test failed, the program killed) after `limit`.
  bool ReadToEnd(std::chrono::seconds limit = std::chrono::seconds(60));
  // The window closed: the terminal goes away under its programs.
  void Close();
  // Waits for the program to end; its exit status, or -1 when a signal
  // ended it or it did not end within `limit` (then it is killed).
  int Wait(std::chrono::seconds limit = std::chrono::seconds(60));

 private:
  // One read of what the terminal shows; false when it has ended or
  // `deadline` passed.
  bool ReadSome(std::chrono::steady_clock::time_point deadline);

  std::string program_;
  platform::UniqueFd terminal_;
  pid_t pid_ = -1;
  bool waited_ = false;
  std::string shown_;
};

// Runs `program` with `arguments` in `directory`, standard input, output and
// error all on a new pseudo-terminal; `typed` is typed on it at the start.
// Returns once the program has ended and the terminal is drained, or fails
// the test and kills the program after `limit`. `err` stays empty: the
// terminal mixes both streams into `out`, as a window does.
[[nodiscard]] Outcome RunInTerminal(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                    const std::filesystem::path& directory, const std::string& typed = "",
                                    std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace testsupport
