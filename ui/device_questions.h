// What each scanner offers, asked of scanimage itself (`scanimage -d NAME
// -A`, which opens only that device's backend) in the background, and kept
// per device for the window's life, so that a Scan seldom waits for it.
//
//   questions.Ask(device);                    // when the scanner name is left, at start-up
//   if (!questions.Answered(device)) questions.Await(device);            // at Scan
//   std::optional<DeviceOptions> offered = questions.Offered(device);
//
// Await waits, in the event loop, only for a question already under way
// (or one it starts itself), and at most its time limit. Nothing offered
// means the device could not be asked (off, busy, no permission, no answer
// in time); that answer is kept too, until Forget, which a failed scan
// calls.
#pragma once

#include <QObject>
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "core/device_options.h"

namespace morvid {

struct ScannerDevice {
  std::string scanimage;  // the host path of scanimage.exe
  std::string folder;     // where the script runs it: SANE reads its configuration from there first
  std::string name;       // the device name, as -d takes it
  auto operator<=>(const ScannerDevice&) const = default;
};

class DeviceQuestions : public QObject {
 public:
  // A USB scanner may take seconds to open, a network one longer.
  static constexpr std::chrono::milliseconds DefaultLimit{20000};

  explicit DeviceQuestions(QObject* parent, std::chrono::milliseconds limit = DefaultLimit);

  void Ask(const ScannerDevice& device);
  [[nodiscard]] bool Answered(const ScannerDevice& device) const;
  void Await(const ScannerDevice& device);
  // What the device offers, once answered; nothing when it could not be asked.
  [[nodiscard]] std::optional<DeviceOptions> Offered(const ScannerDevice& device) const;
  // The next Answer for this device name asks again.
  void Forget(const std::string& name);

 private:
  struct Entry {
    bool asking = false;
    std::optional<DeviceOptions> offered;
  };

  std::chrono::milliseconds limit_;
  std::map<ScannerDevice, Entry> entries_;
};

}  // namespace morvid
