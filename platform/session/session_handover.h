// How a program started in a terminal window learns its arguments and
// title, and tells its starter how far it got.
//
//   launcher:  environment += HandoverEnvironment({" /c C:\\a b\\DoScan.cmd", "cmd.exe", fifo});
//              spawn("x-terminal-emulator", {"-e", "/usr/libexec/morvid/cmd.exe"});
//   session:   auto report = SessionReport::Begin(handover->beganPath);   // "begun"
//              ... report->ScriptRead(); ... report->Done(status, told);  // "read", "outcome ...", "done 0"
//
// Terminals treat what follows -e differently: some run it through a shell,
// which eats backslashes and splits at blanks; some reject other options.
// So the terminal is given one program and nothing else, and the rest
// travels in the environment, which every terminal passes on untouched.
// The session answers through a FIFO that only its starter reads; a FIFO
// nobody reads any more means the starter gave up on this window and moved
// on, and the session must not run a second scan beside the one it started.
// The session keeps the FIFO open, and only itself (programs it starts do
// not inherit it), for as long as it runs: the starter reading its end
// before "done" knows the session was ended before its script had run.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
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

// Session side: the lines the session writes to its starter, one at a
// time, each whole: "begun", "read" once its script is read whole, and
// "done <status>" once the script has run, after "outcome <text>" when the
// session has words for how it went. A starter that has gone away
// meanwhile is no failure of the session's.
class SessionReport {
 public:
  // Tells the starter the session has begun; nothing when no starter is
  // waiting any more.
  [[nodiscard]] static std::optional<SessionReport> Begin(const std::string& beganPath);

  SessionReport(SessionReport&& other) noexcept;
  SessionReport& operator=(SessionReport&& other) noexcept;
  SessionReport(const SessionReport&) = delete;
  SessionReport& operator=(const SessionReport&) = delete;
  ~SessionReport();

  void ScriptRead() const;
  // `outcome`: the session's own words on how the script went, one line or
  // several; cut to MaxOutcomeBytes, control characters other than line
  // ends left out. Empty: no outcome line. A starter that knows no outcome
  // line passes it over and still reads "done".
  void Done(int status, std::string_view outcome = {}) const;

 private:
  explicit SessionReport(int descriptor) noexcept : descriptor_(descriptor) {}
  [[nodiscard]] bool Send(std::string_view line) const;

  int descriptor_ = -1;
};

// The most an outcome carries, in bytes: a few lines that a notification
// shows whole, and with "done" well within one atomic write to a FIFO.
inline constexpr std::size_t MaxOutcomeBytes = 1024;

// Starter side: what one line from the session says. The session may be
// anything that found the FIFO: an outcome's text comes out with line ends
// as its only control characters, and never longer than MaxOutcomeBytes.
struct SessionLine {
  enum class Kind { Begun, Read, Outcome, Done, Unknown };
  Kind kind = Kind::Unknown;
  int status = 0;      // of Done
  std::string text{};  // of Outcome
  bool operator==(const SessionLine&) const = default;
};
[[nodiscard]] SessionLine ParseSessionLine(std::string_view line);

// The terminal control sequence that sets the window's title, with control
// characters left out of `title`.
[[nodiscard]] std::string WindowTitleSequence(const std::string& title);

}  // namespace platform
