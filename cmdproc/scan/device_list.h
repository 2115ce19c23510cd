// The devices SANE can see, asked of the same scanimage that failed, so
// that a failed open can show the names that would have worked.
//
//   const DeviceListing listing = ListDevices("/usr/bin/scanimage", std::chrono::seconds(15));
//   for (const ListedDevice& device : listing.devices) ...  // {"test:0", "Noname frontend-tester virtual device"}
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace cmdproc {

struct ListedDevice {
  std::string name;         // as SANE names it, for "-d"
  std::string description;  // vendor, model and kind
  bool operator==(const ListedDevice&) const = default;
};

struct DeviceListing {
  enum class Outcome { Listed, TimedOut, NotRun };
  Outcome outcome = Outcome::NotRun;
  std::vector<ListedDevice> devices;  // those listed before a time-out too
};

// The devices in the output of "scanimage -L": lines of the form
// "device `NAME' is a DESCRIPTION". Other lines are passed over.
[[nodiscard]] std::vector<ListedDevice> ReadDeviceList(std::string_view listOutput);

// Runs "`scanimage` -L" with no input and its error output discarded, and
// reads its list. A run that has not ended within `limit` (a network
// backend waiting on a server that does not answer) is killed, with all
// it started, and reported as TimedOut.
[[nodiscard]] DeviceListing ListDevices(const std::string& scanimage, std::chrono::milliseconds limit);

}  // namespace cmdproc
