// The scanners SANE finds, asked in the background of scanimage as the
// scan script runs it (the same program, in the same folder, with the same
// environment), and the last such list, kept in the user's cache folder so
// that a start offers it at once.
//
//   ScannerList list(parent, [](const std::vector<SaneDevice>& devices, bool fresh) { ... });
//   list.Find({"/usr/bin/scanimage", "/home/ann/sane", ""});   // tells the kept list now, the fresh one later
//
// A listing that fails or runs out of time is not told and replaces
// nothing; MORVID_NO_DISCOVERY=1 turns the asking off (the kept list is
// still told), for measuring what it costs.
#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/sane_devices.h"
#include "ui/device_questions.h"

namespace platform {
class ProgramAnswer;
}  // namespace platform

namespace morvid {

class ScannerList : public QObject {
 public:
  using Listed = std::function<void(const std::vector<SaneDevice>& devices, bool fresh)>;
  // Network discovery may take a while; a backend that hangs may not end.
  static constexpr std::chrono::milliseconds Limit{60000};

  ScannerList(QObject* parent, Listed listed);

  // A listing still under way for another scanimage.exe is ended: its
  // list is not this one's.
  void Find(const ScannerDevice& where);

 private:
  Listed listed_;
  QPointer<platform::ProgramAnswer> asking_;
};

// The host path of the kept list: the user's cache folder, "morvid/scanners".
[[nodiscard]] std::string KeptScannerListPath();

}  // namespace morvid
