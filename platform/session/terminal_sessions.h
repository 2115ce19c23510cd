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
// next is tried. A terminal given up on is ended with its process group
// (terminal_end.h), and a session of it that begins after all is not taken
// and runs nothing. When none begins, the options' teller is given each
// terminal tried and what became of it. A session that began is followed
// until it says its script has run, or until it ends before that (its
// window closed, the program killed); either end goes to the options'
// teller, with what is under the output file's name now (session_end.h).
// Without a window, the program runs with its output caught, and the
// teller is given how the program ended and that output's last lines as
// well.
// All watching happens in the event loop; Start returns at once.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <string>
#include <vector>

#include "platform/session/session.h"
#include "platform/session/session_end.h"

namespace platform {

struct TerminalSessionsOptions {
  std::vector<std::string> terminals;           // host paths, tried in order; none: no window
  std::vector<std::string> programDirectories;  // where our own programs such as cmd.exe are
  std::chrono::milliseconds beginLimit{10000};  // how long a terminal may take to begin the session
  SessionEndTeller tellEnd;                     // told how each session that began ended; none: nobody
  SessionNotBegunTeller tellNotBegun{};         // told of each session no terminal began; none: nobody
};

// The installed program's options: the desktop's x-terminal-emulator, then
// xterm, when there is a display; our programs beside the executable or in
// ../libexec/morvid/.
[[nodiscard]] TerminalSessionsOptions DesktopSessionOptions();

class TerminalSessions : public QObject, public SessionBackend {
  Q_OBJECT

 public:
  explicit TerminalSessions(TerminalSessionsOptions options, QObject* parent = nullptr);

  SessionStart Start(const SessionRequest& request) override;

 signals:
  // The session began in this terminal (a host path).
  void Began(const QString& terminal);
  // No terminal began the session; that has been told.
  void NotBegun();
  // A session without a window ended with this wait status.
  void Ended(int waitStatus);
  // A session ended before its script had run; its end has been told.
  void Unfinished();
  // A session in a terminal said its script has run, with this status; its
  // end has been told.
  void Done(int status);

 private:
  SessionStart StartWithoutWindow(const SessionRequest& request, const std::string& program);

  TerminalSessionsOptions options_;
};

}  // namespace platform
