/*
 * Asks scanimage -A, in the background, what each scanner device offers, and keeps one entry per
 * device. Ask marks the entry as asking; the answer's callback clears that and keeps options only
 * on a zero exit. Await runs the event loop until Answered holds, and Forget lets a name be asked
 * again.
 */
#include "ui/device_questions.h"

#include <QEventLoop>
#include <sys/wait.h>

#include "platform/session/program_answer.h"

namespace morvid {

DeviceQuestions::DeviceQuestions(QObject* parent, std::chrono::milliseconds limit)
    : QObject(parent), limit_(limit) {}

void DeviceQuestions::Ask(const ScannerDevice& device) {
  // An entry, whether answered, failed or still asking, blocks any new question until Forget
  // removes it.
  if (entries_.contains(device)) return;
  entries_[device].asking = true;
  // "--device-name=" keeps a name that starts with "-" a name.
  new platform::ProgramAnswer(
      {.program = device.scanimage,
       .arguments = {"scanimage", "--device-name=" + device.name, "-A"},
       .directory = device.folder},
      limit_,
      [this, device](const platform::ProgramAnswer::Result& result) {
        const auto entry = entries_.find(device);
        if (entry == entries_.end()) return;  // forgotten while asked
        entry->second.asking = false;
        const bool answered = result.status && WIFEXITED(*result.status) && WEXITSTATUS(*result.status) == 0;
        if (answered) entry->second.offered = ReadDeviceOptions(result.output);
      },
      this);
}

bool DeviceQuestions::Answered(const ScannerDevice& device) const {
  const auto entry = entries_.find(device);
  return entry != entries_.end() && !entry->second.asking;
}

void DeviceQuestions::Await(const ScannerDevice& device) {
  Ask(device);
  QEventLoop wait;
  while (entries_.contains(device) && entries_.at(device).asking) wait.processEvents(QEventLoop::WaitForMoreEvents);
}

std::optional<DeviceOptions> DeviceQuestions::Offered(const ScannerDevice& device) const {
  const auto entry = entries_.find(device);
  return entry == entries_.end() ? std::nullopt : entry->second.offered;
}

void DeviceQuestions::Forget(const std::string& name) {
  // Entries still asking stay, so their callback still finds them; matching is by name alone,
  // whatever the scanimage path or folder.
  std::erase_if(entries_, [&](const auto& entry) { return entry.first.name == name && !entry.second.asking; });
}

}  // namespace morvid
