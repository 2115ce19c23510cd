#include "ui/scan_queue.h"

#include <algorithm>
#include <cstring>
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

// " (held by morvid, process 1234, user nobody)" as far as it is known.
std::string HolderNote(const std::optional<platform::LockHolder>& holder) {
  if (!holder) return {};
  const std::string described =
      platform::DescribeHolder(*holder, holder->uid ? platform::UserName(*holder->uid) : std::string());
  return described.empty() ? described : " (" + described + ")";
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

void ScanQueue::DropWaiting() {
  retry_.stop();
  // Taken off first: the boxes run a nested event loop.
  std::deque<PendingScan> dropped;
  dropped.swap(pending_);
  while (!dropped.empty()) {
    const std::string script = dropped.front().script.path;
    const auto sameScript = [&script](const PendingScan& scan) { return scan.script.path == script; };
    const auto count = std::count_if(dropped.begin(), dropped.end(), sameScript);
    std::erase_if(dropped, sameScript);
    const bool one = count == 1;
    platform::ShowMessage(JoinCut({IntegerToText(count), one ? " scan" : " scans", " waiting for File: ", script,
                                   one ? " was not started" : " were not started"}),
                          platform::MessageKind::Warning, platform::MessageButtons::Ok);
  }
}

void ScanQueue::RunReady() {
  // The boxes below run a nested event loop; nothing of the queue runs
  // under them, and a scan goes on only once its box is answered.
  retry_.stop();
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
      ShowError(JoinCut({"File: ", dropped.script.path, " is still in use by an earlier scan - press Scan again",
                         HolderNote(attempt.holder)}));
      // The scans behind it were pressed before the box; answering the
      // box is no press, and their wait begins now.
      waitingSince_ = std::chrono::steady_clock::now();
      continue;
    }
    // Taken off the queue first: a new Scan may come back here while a
    // box below is shown.
    const PendingScan ready = std::move(pending_.front());
    pending_.pop_front();
    waitingSince_ = std::chrono::steady_clock::now();
    if (const int error = WriteScanScript(ready.script); error != 0) {
      ShowError(JoinCut({"File: ", ready.script.path, " could not be written: ", std::strerror(error)}));
    } else if (const platform::SessionStart started = StartScanScript(
                   ready.SaneDir, ready.closeWindow, ready.outputFile, std::move(attempt.lock), ready.ended);
               !started.started) {
      ShowError(JoinCut({"cmd.exe could not be started on ", ready.script.path, ": ", started.failure}));
    }
  }
}

}  // namespace morvid
