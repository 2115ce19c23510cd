// How a program started in a terminal window learns its arguments and
// title, and tells its starter that it has begun.
//
//   launcher:  environment += HandoverEnvironment({" /c C:\\a b\\DoScan.cmd", "cmd.exe", fifo});
//              spawn("x-terminal-emulator", {"-e", "/usr/libexec/morvid/cmd.exe"});
//   session:   if (auto handover = TakeSessionHandover()) SignalSessionBegun(handover->beganPath);
//
// Terminals treat what follows -e differently: some run it through a shell,
// which eats backslashes and splits at blanks; some reject other options.
// So the terminal is given one program and nothing else, and the rest
// travels in the environment, which every terminal passes on untouched.
// The session answers through a FIFO that only its starter reads; a FIFO
// nobody reads any more means the starter gave up on this window and moved
// on, and the session must not run a second scan beside the one it started.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct SessionHandover {
  std::string argumentText;
  std::string title;
  std::string beganPath;  // the FIFO the session writes to when it begins
};

// "NAME=value" entries that carry `handover` to the started program.
[[nodiscard]] std::vector<std::string> HandoverEnvironment(const SessionHandover& handover);

// Session side: the handover, taken out of the environment so that programs
// the session starts do not see it; nothing when none was given.
[[nodiscard]] std::optional<SessionHandover> TakeSessionHandover();

// Session side: tells the starter the session has begun. False when no
// starter is waiting any more.
[[nodiscard]] bool SignalSessionBegun(const std::string& beganPath);

// The terminal control sequence that sets the window's title, with control
// characters left out of `title`.
[[nodiscard]] std::string WindowTitleSequence(const std::string& title);

}  // namespace platform
