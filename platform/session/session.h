// Sessions: a program started in a text window of its own, in place of the
// OS/2 session manager.
//
//   auto processor = platform::FindSessionProgram("cmd.exe");
//   platform::StartSession(*processor, "cmd.exe", " /c C:\\sane\\DoScan.cmd");
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// How a started session shows itself.
enum class SessionWindow {
  Terminal,  // in a new terminal window
  None,      // without a window: no display, or no terminal program
};

// The host path of one of our own programs (such as "cmd.exe"): beside our
// executable, in ../libexec/morvid/ (installed), or in ../bin/ (the build
// tree, where test programs live in tests/). Nothing when it is in none.
[[nodiscard]] std::optional<std::string> FindSessionProgram(std::string_view name);

// Starts `program` (a host path) in a new terminal window titled `title`,
// handing it `argumentText` whole as its one argument, detached from us;
// without a display or a terminal program it runs detached without a
// window, reading from /dev/null. Returns at once: how the session was
// started, or nothing when nothing could be started at all.
[[nodiscard]] std::optional<SessionWindow> StartSession(const std::string& program, const std::string& title,
                                                        const std::string& argumentText);

// For tests: blocks until the session started last by this process has
// ended (for a terminal session, until its window has closed). Returns at
// once when none was started.
void WaitForLastSession();

}  // namespace platform
