#include "cmdproc/scan/device_list.h"

#include <csignal>
#include <unistd.h>

#include "platform/process.h"

namespace cmdproc {

std::vector<ListedDevice> ReadDeviceList(std::string_view listOutput) {
  constexpr std::string_view Lead = "device `";
  constexpr std::string_view Middle = "' is a ";
  std::vector<ListedDevice> devices;
  while (!listOutput.empty()) {
    const std::size_t end = listOutput.find('\n');
    const std::string_view line = listOutput.substr(0, end);
    listOutput = end == std::string_view::npos ? std::string_view() : listOutput.substr(end + 1);
    if (!line.starts_with(Lead)) continue;
    const std::size_t middle = line.rfind(Middle);
    if (middle == std::string_view::npos || middle < Lead.size()) continue;
    devices.push_back({std::string(line.substr(Lead.size(), middle - Lead.size())),
                       std::string(line.substr(middle + Middle.size()))});
  }
  return devices;
}

DeviceListing ListDevices(const std::string& scanimage, std::chrono::milliseconds limit) {
  DeviceListing listing;
  platform::Pipe output;
  if (!output.Open()) return listing;

  platform::ProcessStart start{scanimage, {scanimage, "-L"}};
  start.nullStreams = {STDIN_FILENO, STDERR_FILENO};
  start.replacements = {{STDOUT_FILENO, output.WriteEnd()}};
  // A group of its own, so that a time-out ends whatever it started too.
  start.grouping = platform::ProcessStart::Grouping::NewGroup;
  const platform::StartedProcess child = platform::StartProcess(start);
  output.CloseWriteEnd();
  if (child.pid < 0) return listing;

  std::string text;
  const bool ended = platform::ReadToEnd(output.ReadEnd(), std::chrono::steady_clock::now() + limit, text);
  // Its list is read; whatever of the group is still there (a child stuck
  // after closing its output, a helper it left behind) is not waited for.
  kill(-child.pid, SIGKILL);
  [[maybe_unused]] const std::optional<int> status = platform::WaitForExit(child.pid);
  listing.outcome = ended ? DeviceListing::Outcome::Listed : DeviceListing::Outcome::TimedOut;
  listing.devices = ReadDeviceList(text);
  return listing;
}

}  // namespace cmdproc
