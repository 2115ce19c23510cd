#include "ui/scan_queue.h"

#include <utility>

#include "core/start_scan_script.h"
#include "text/text.h"
#include "platform/folder_lock.h"
#include "platform/messages.h"

namespace morvid {
namespace {

// A lock held by another process gives no sign when it is let go: it is
// asked for again this often.
constexpr std::chrono::milliseconds RetryInterval{50};

void ShowError(std::string_view text) {
  platform::ShowMessage(text, platform::MessageKind::Error, platform::MessageButtons::Ok);
}

}  // namespace

ScanQueue::ScanQueue(QObject* parent, std::chrono::milliseconds limit) : QObject(parent), limit_(limit) {
  retry_.setInterval(RetryInterval);
  connect(&retry_, &QTimer::timeout, this, [this] { RunReady(); });
}

void ScanQueue::Add(PendingScan scan) {
  pending_.push_back(std::move(scan));
  if (pending_.size() == 1) {
    waitingSince_ = std::chrono::steady_clock::now();
    RunReady();
  }
}

void ScanQueue::RunReady() {
  while (!pending_.empty()) {
    const PendingScan& scan = pending_.front();
    platform::FolderLockAttempt attempt = platform::TryLockFolder(scan.SaneDir);
    if (attempt.busy) {
      if (std::chrono::steady_clock::now() - waitingSince_ < limit_) {
        retry_.start();
        return;
      }
      const PendingScan dropped = std::move(pending_.front());
      pending_.pop_front();
      waitingSince_ = std::chrono::steady_clock::now();
      ShowError(JoinCut({"File: ", dropped.script.path, " is still in use by an earlier scan - press Scan again"}));
      continue;
    }
    // Taken off the queue first: the boxes below run a nested event loop,
    // in which the timer or a new Scan may come back here.
    const PendingScan ready = std::move(pending_.front());
    pending_.pop_front();
    waitingSince_ = std::chrono::steady_clock::now();
    if (!WriteScanScript(ready.script)) {
      ShowError(JoinCut({"File: ", ready.script.path, " could not be written"}));
    } else if (!StartScanScript(ready.SaneDir, ready.closeWindow, ready.outputFile, std::move(attempt.lock),
                                       ready.ended)) {
      ShowError(JoinCut({"cmd.exe could not be started on ", ready.script.path}));
    }
  }
  retry_.stop();
}

}  // namespace morvid
