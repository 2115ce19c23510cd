// How a program started in a terminal window learns its arguments and
// title, and tells its starter how far it got.
//
//   launcher:  auto handshake = StarterHandshake::Make(folder, "1");
//              environment += HandoverEnvironment(handshake->Handover(" /c C:\\a b\\DoScan.cmd", "cmd.exe"));
//              spawn("x-terminal-emulator", {"-e", "/usr/libexec/morvid/cmd.exe"});
//              ... "begun" read from handshake->TakeReport(): handshake->Accept();
//   session:   auto report = SessionReport::Begin(*handover);            // "begun", then waits for the answer
//              ... report->ScriptRead(); ... report->Done(status, told);  // "read", "outcome ...", "done 0"
//
// Terminals treat what follows -e differently: some run it through a shell,
// which eats backslashes and splits at blanks; some reject other options.
// So the terminal is given one program and nothing else, and the rest
// travels in the environment, which every terminal passes on untouched.
// The session answers through a FIFO that only its starter reads, and
// then waits for the starter's answer on a second FIFO: the starter may
// give up on this window and move on at the very moment the session
// begins, and only its answer says whether the session was taken. A
// session not taken (its FIFOs gone, nobody reading, or no answer when the
// starter lets go) must not run a second scan beside the one the starter
// went on with.
// The session keeps the FIFO open, and only itself (programs it starts do
// not inherit it), for as long as it runs: the starter reading its end
// before "done" knows the session was ended before its script had run.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/unique_fd.h"

namespace platform {

struct SessionHandover {
  std::string argumentText;
  std::string title;
  std::string beganPath;   // the FIFO the session writes to when it begins
  std::string answerPath;  // the FIFO the starter answers on whether it took the session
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
  // Tells the starter the session has begun and waits for its answer;
  // nothing when the starter did not take the session.
  [[nodiscard]] static std::optional<SessionReport> Begin(const SessionHandover& handover);

  void ScriptRead() const;
  // `outcome`: the session's own words on how the script went, one line or
  // several; cut to MaxOutcomeBytes, control characters other than line
  // ends left out. Empty: no outcome line. A starter that knows no outcome
  // line passes it over and still reads "done".
  void Done(int status, std::string_view outcome = {}) const;

 private:
  explicit SessionReport(UniqueFd descriptor) noexcept : descriptor_(std::move(descriptor)) {}
  [[nodiscard]] bool Send(std::string_view line) const;

  UniqueFd descriptor_;
};

// Starter side: the two FIFOs of one start, made in a folder of the
// starter's own and opened. The session's lines are read from the report
// FIFO (TakeReport); Accept takes the session. Letting the handshake go
// without having accepted withdraws it: a session waiting for the answer
// learns it was not taken, and the FIFOs are removed, so that one
// beginning even later finds nothing to begin with.
class StarterHandshake {
 public:
  // Nothing, errno set, when a FIFO cannot be made or opened.
  [[nodiscard]] static std::optional<StarterHandshake> Make(const std::filesystem::path& folder,
                                                            const std::string& name);

  StarterHandshake(StarterHandshake&& other) noexcept = default;
  StarterHandshake& operator=(StarterHandshake&& other) noexcept;
  StarterHandshake(const StarterHandshake&) = delete;
  StarterHandshake& operator=(const StarterHandshake&) = delete;
  ~StarterHandshake();

  [[nodiscard]] SessionHandover Handover(std::string argumentText, std::string title) const;
  // The report FIFO's read end, not blocking; the caller takes it over.
  [[nodiscard]] UniqueFd TakeReport() noexcept { return std::move(report_); }
  void Accept() const;

 private:
  StarterHandshake(std::filesystem::path began, std::filesystem::path answer, UniqueFd report,
                   UniqueFd answerDescriptor) noexcept;
  void Release() noexcept;

  std::filesystem::path began_;
  std::filesystem::path answer_;
  UniqueFd report_;
  UniqueFd answerDescriptor_;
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
  int status = 0;      // of Done: an exit status, 0 to 255
  std::string text{};  // of Outcome
  bool operator==(const SessionLine&) const = default;
};
[[nodiscard]] SessionLine ParseSessionLine(std::string_view line);

// The terminal control sequence that sets the window's title, with control
// characters left out of `title`.
[[nodiscard]] std::string WindowTitleSequence(const std::string& title);

}  // namespace platform
