/*
 * Runs "scanimage -L" through AskScanimage and picks device names and descriptions out of its
 * lines. A time-out still parses whatever was printed before the run was cut off. A run that never
 * started gives an empty NotRun listing.
 */
#include "cmdproc/scan/device_list.h"

#include "cmdproc/scan/scanimage_query.h"

namespace cmdproc {

std::vector<ListedDevice> ReadDeviceList(std::string_view listOutput) {
  constexpr std::string_view Lead = "device `";
  constexpr std::string_view Middle = "' is a ";
  std::vector<ListedDevice> devices;
  while (!listOutput.empty()) {
    const std::size_t end = listOutput.find('\n');
    const std::string_view line = listOutput.substr(0, end);
    // A last line without a newline is still read, and then the loop ends.
    listOutput = end == std::string_view::npos ? std::string_view() : listOutput.substr(end + 1);
    if (!line.starts_with(Lead)) continue;
    // rfind takes the last " is a ", so "device `odd' is a name' is a thing" gives the name "odd'
    // is a name" and the description "thing".
    const std::size_t middle = line.rfind(Middle);
    if (middle == std::string_view::npos || middle < Lead.size()) continue;
    devices.push_back({std::string(line.substr(Lead.size(), middle - Lead.size())),
                       std::string(line.substr(middle + Middle.size()))});
  }
  return devices;
}

DeviceListing ListDevices(const std::string& scanimage, std::chrono::milliseconds limit) {
  const ScanimageAnswer answer = AskScanimage(scanimage, {"-L"}, limit);
  DeviceListing listing;
  switch (answer.outcome) {
    case ScanimageAnswer::Outcome::NotRun: return listing;
    case ScanimageAnswer::Outcome::TimedOut: listing.outcome = DeviceListing::Outcome::TimedOut; break;
    case ScanimageAnswer::Outcome::Ended: listing.outcome = DeviceListing::Outcome::Listed; break;
  }
  listing.devices = ReadDeviceList(answer.output);
  return listing;
}

}  // namespace cmdproc
