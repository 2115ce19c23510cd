// The program's session backend: the session's program in a terminal
// window of its own, or, with no display or no terminal, without a window.
//
//   platform::TerminalSessions sessions(platform::DesktopSessionOptions());
//   platform::SetSessionBackend(&sessions);
//
// Terminals are tried in order. The terminal is given only "-e" and the
// program; the arguments and the title travel through the environment
// (session_handover.h). A terminal counts as started only when the program
// inside it reports that it has begun: a terminal that ends with a failure
// status first, or does not begin within the limit, is given up and the
// next is tried. A terminal given up on is ended with all it started, even
// what left its process session (terminal_end.h), and a session of it
// that begins after all is not taken and runs nothing. When none begins, an error box names each terminal
// and what became of it. A session that began is followed until it says its
// script has run, which is told in a desktop notification (notifications.h)
// with the session's own words on how it went; its end before that (its
// window closed, the program killed) is told in an error box instead,
// naming the output file and what is under its name now. Without a window,
// the program runs with its output caught, and a failed end is told in an
// error box with that output's last lines as well.
// All watching happens in the event loop; Start returns at once.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <string>
#include <vector>

#include "platform/session/session.h"

namespace platform {

struct TerminalSessionsOptions {
  std::vector<std::string> terminals;           // host paths, tried in order; none: no window
  std::vector<std::string> programDirectories;  // where our own programs such as cmd.exe are
  std::chrono::milliseconds beginLimit{10000};  // how long a terminal may take to begin the session
};

// The installed program's options: the desktop's x-terminal-emulator, then
// xterm, when there is a display; our programs beside the executable or in
// ../libexec/morvid/.
[[nodiscard]] TerminalSessionsOptions DesktopSessionOptions();

class TerminalSessions : public QObject, public SessionBackend {
  Q_OBJECT

 public:
  explicit TerminalSessions(TerminalSessionsOptions options, QObject* parent = nullptr);

  bool Start(const SessionRequest& request) override;

 signals:
  // The session began in this terminal (a host path).
  void Began(const QString& terminal);
  // No terminal began the session; the error box has been shown.
  void NotBegun();
  // A session without a window ended with this wait status.
  void Ended(int waitStatus);
  // A session ended before its script had run; the error box has been shown.
  void Unfinished();
  // A session in a terminal said its script has run, with this status; the
  // notification has been handed on.
  void Done(int status);

 private:
  bool StartWithoutWindow(const SessionRequest& request, const std::string& program);

  TerminalSessionsOptions options_;
};

}  // namespace platform
