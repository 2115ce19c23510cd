#include "cmdproc/device_list.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/process.h"

namespace cmdproc {
namespace {

using Clock = std::chrono::steady_clock;

// A pipe whose ends close on their own; the write end goes to the child.
class Pipe {
 public:
  Pipe() noexcept {
    if (pipe2(ends_, O_CLOEXEC) != 0) ends_[0] = ends_[1] = -1;
  }
  ~Pipe() {
    CloseWriteEnd();
    if (ends_[0] >= 0) close(ends_[0]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  [[nodiscard]] bool Open() const noexcept { return ends_[0] >= 0; }
  [[nodiscard]] int ReadEnd() const noexcept { return ends_[0]; }
  [[nodiscard]] int WriteEnd() const noexcept { return ends_[1]; }
  void CloseWriteEnd() noexcept {
    if (ends_[1] >= 0) close(ends_[1]);
    ends_[1] = -1;
  }

 private:
  int ends_[2] = {-1, -1};
};

// Reads what the child writes until it closes its end (true) or `deadline`
// passes (false).
bool ReadUntil(int descriptor, Clock::time_point deadline, std::string& text) {
  char buffer[4096];
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd watched{descriptor, POLLIN, 0};
    const int ready = poll(&watched, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return false;
    if (ready < 0) return true;
    const ssize_t count = read(descriptor, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return true;
    text.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace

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
  Pipe output;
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
  const bool ended = ReadUntil(output.ReadEnd(), Clock::now() + limit, text);
  // Its list is read; whatever of the group is still there (a child stuck
  // after closing its output, a helper it left behind) is not waited for.
  kill(-child.pid, SIGKILL);
  [[maybe_unused]] const std::optional<int> status = platform::WaitForExit(child.pid);
  listing.outcome = ended ? DeviceListing::Outcome::Listed : DeviceListing::Outcome::TimedOut;
  listing.devices = ReadDeviceList(text);
  return listing;
}

}  // namespace cmdproc
