// A terminal given up on, ended by its process group: the group is asked
// to end, and killed after a grace, for as long as the terminal is our
// child. Nothing outside the group is looked for: a terminal that
// daemonized left it for a server that may serve the user's other windows,
// and the session such a server begins for us after all finds the
// handshake withdrawn, runs nothing and ends by itself, closing its window
// (session_handover.h).
//
//   new TerminalEnd(watch, parent);   // the terminal's watch, told nothing any more
//
// It takes the watch over and removes itself once the terminal is reaped;
// going before that (its parent going) kills the group at once.
#pragma once

#include <QObject>
#include <QPointer>

#include "platform/session/child_watch.h"

namespace platform {

class TerminalEnd : public QObject {
 public:
  TerminalEnd(ChildWatch* terminal, QObject* parent);
  ~TerminalEnd() override;
  TerminalEnd(const TerminalEnd&) = delete;
  TerminalEnd& operator=(const TerminalEnd&) = delete;

 private:
  QPointer<ChildWatch> terminal_;
};

}  // namespace platform
