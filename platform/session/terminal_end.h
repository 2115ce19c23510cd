// A terminal given up on, ended with all it started: its process group and
// every process carrying its start's mark (marked_processes.h) are asked
// to end, and what is still there after a grace is killed. Some terminals
// daemonize, leaving our child's process group at once; the mark finds
// them and the session they started all the same.
//
//   new TerminalEnd(watch, HandoverMark(handover), parent);
//
// It removes itself once nothing of the terminal is left; going before
// that (its parent going) kills what is left at once.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <string>

#include "platform/session/child_watch.h"

namespace platform {

class TerminalEnd : public QObject {
 public:
  // `terminal`: the watch of the terminal our child, or null once it has
  // been reaped.
  TerminalEnd(QPointer<ChildWatch> terminal, std::string mark, QObject* parent);
  ~TerminalEnd() override;
  TerminalEnd(const TerminalEnd&) = delete;
  TerminalEnd& operator=(const TerminalEnd&) = delete;

 private:
  void Look();
  // Sends `signal` to the terminal's process group, while it is our child,
  // and to every process carrying the mark; how many of those there are.
  std::size_t Signal(int signal) const;

  QPointer<ChildWatch> terminal_;
  std::string mark_;
  std::chrono::steady_clock::time_point graceEnd_;
  std::chrono::steady_clock::time_point giveUp_;
  QTimer timer_;
  bool over_ = false;
};

}  // namespace platform
