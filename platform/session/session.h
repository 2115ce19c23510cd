// Sessions: a program started in a text window of its own, in place of the
// OS/2 session manager. Starting goes through one replaceable backend, as
// message boxes do, so that tests record what would be started.
//
//   platform::StartSession({"cmd.exe", "cmd.exe", " /c C:\\sane\\DoScan.cmd", "C:\\scans\\page.pnm", guard});
//
// The call returns at once. The backend watches the session in the event
// loop and tells the user in an error box when it did not begin, when it
// ended before its script had run (naming the output file and what is under
// its name now), or when a session without a window ended in failure.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

struct SessionRequest {
  std::string program;       // the name of one of our own programs, such as "cmd.exe"
  std::string title;         // the title of the session's window
  std::string argumentText;  // handed to the program whole, blanks and backslashes as they are
  std::string outputFile;    // the file the session makes (OS/2-style), named when it ends early; may be empty
  // Kept by the backend until the session has read its script, did not
  // begin, or ended, whichever comes first: what guards the script until
  // then. It is not part of what is asked.
  std::shared_ptr<const void> heldUntilRead;
  // Told once how the session went: true when its script ran to its end
  // with status 0; false when it failed, ended early or never began. Not
  // part of what is asked either.
  std::function<void(bool succeeded)> ended{};

  bool operator==(const SessionRequest& other) const {
    return program == other.program && title == other.title && argumentText == other.argumentText &&
           outputFile == other.outputFile;
  }
};

// How a start went: begun (how the session fares later is the backend's to
// tell), or nothing started at all, and why, for people.
struct SessionStart {
  bool started = false;
  std::string failure{};  // when not started, e.g. "cmd.exe: Exec format error"
};

class SessionBackend {
 public:
  virtual ~SessionBackend() = default;
  // Starts the session and returns at once; not started when nothing could
  // be started at all (the program is missing or cannot run).
  virtual SessionStart Start(const SessionRequest& request) = 0;
};

// Installs the backend that StartSession uses; returns the one it replaces.
// With none installed nothing can be started.
SessionBackend* SetSessionBackend(SessionBackend* backend) noexcept;

[[nodiscard]] SessionStart StartSession(const SessionRequest& request);

}  // namespace platform
