// Scans accepted by the Scan button, each waiting until it may write its
// script: the script's folder is locked from the moment a script is
// written until its session has read it, so that no Scan, in this window
// or another Morvid, rewrites a script that a session has yet to read.
//
//   queue.Add({script, SaneDir, closeWindow, output});  // returns at once
//
// Scans run in the order they were added. One that finds the folder locked
// waits in the event loop; when the lock is not let go within the limit,
// an error box says so, naming what holds the lock where that can be
// known, and that scan is dropped. Writing the script and starting its
// session are told as the Scan button tells them. Scans still waiting when
// the window closes are dropped with a box that counts them.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <string>

#include "core/scan_script.h"

namespace morvid {

struct PendingScan {
  ScanScript script;
  std::string SaneDir;
  bool closeWindow = false;
  std::string outputFile;
  std::function<void(bool)> ended{};  // how the scan went, once its session has told
};

class ScanQueue : public QObject {
 public:
  // Longer than any session may take to begin: each terminal tried is
  // given 10 seconds, and the desktop tries two.
  static constexpr std::chrono::milliseconds DefaultLimit{60000};

  explicit ScanQueue(QObject* parent, std::chrono::milliseconds limit = DefaultLimit);

  void Add(PendingScan scan);
  [[nodiscard]] bool Waiting() const noexcept { return !pending_.empty(); }
  // Drops every waiting scan, telling how many waited for each script.
  void DropWaiting();

 private:
  // Runs the scans at the front whose folder is free, in order.
  void RunReady();

  std::chrono::milliseconds limit_;
  std::deque<PendingScan> pending_;
  std::chrono::steady_clock::time_point waitingSince_;
  QTimer retry_;
};

}  // namespace morvid
