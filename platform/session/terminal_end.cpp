#include "platform/session/terminal_end.h"

#include <QTimer>
#include <chrono>
#include <csignal>

namespace platform {
namespace {

using namespace std::chrono_literals;

// Long enough for a terminal to close its window when asked.
constexpr auto Grace = 2s;

}  // namespace

TerminalEnd::TerminalEnd(ChildWatch* terminal, QObject* parent) : QObject(parent), terminal_(terminal) {
  // Taken over, the watch is still there when this goes with its parent:
  // the group is killed then. It is signalled only through the watch,
  // never once the terminal is reaped and its pid may be someone else's.
  terminal->setParent(this);
  connect(terminal, &QObject::destroyed, this, &QObject::deleteLater);
  terminal->Terminate(SIGTERM);
  QTimer::singleShot(Grace, this, [this] {
    if (terminal_) terminal_->Terminate(SIGKILL);
  });
}

TerminalEnd::~TerminalEnd() {
  if (terminal_) terminal_->Terminate(SIGKILL);
}

}  // namespace platform
