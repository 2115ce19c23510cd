// Asking the scanner named in the window what it offers, ahead of a Scan
// where that helps: at start-up and when the scanner name field is left.
#include "core/script_entry_checks.h"
#include "ui/device_questions.h"
#include "ui/form1.h"

namespace morvid {

std::optional<ScannerDevice> TForm1::ScannerToAsk() const {
  const std::string_view name = values_.ScanDetails.ScannerName.View();
  // Only a name the Scan button would accept is worth opening a device for.
  if (!IsOneArgumentWord(name) || HoldsControlCharacter(name) || ScanName->Text().size() > name.size())
    return std::nullopt;
  std::optional<ScannerDevice> device = ScanimageWhere();
  if (device) device->name = name;
  return device;
}

void TForm1::AskScannerAhead() {
  if (const std::optional<ScannerDevice> device = ScannerToAsk()) deviceQuestions_->Ask(*device);
}

}  // namespace morvid
