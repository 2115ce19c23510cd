/*
 * Turns scanimage's report of a failed open into lines of advice. FindOpenFailure splits the
 * report into device and reason. OpenFailureAdvice starts with a line naming both, then gives
 * either what a net: server's answer means (AddNetAdvice) or the reason's own advice. Unless a
 * local scanner was found and refused, it then adds the devices scanimage -L listed and, for an
 * unknown device or a reason without advice, naming advice. OpenFailureToDo picks one sentence
 * from the same pieces, and names and reasons from SANE pass through VisibleText before they are
 * shown.
 */
#include "cmdproc/scan/open_failure.h"

#include "cmdproc/scan/device_naming.h"
#include "cmdproc/scan/scanner_reason.h"
#include "cmdproc/visible_text.h"

#include <algorithm>

namespace cmdproc {
namespace {

struct NetDevice {
  std::string_view host;    // as the net backend takes it: a name, an address, or "[v6 address]"
  std::string_view remote;  // the device's name on that host
};

// "net:HOST:DEVICE", HOST in brackets when it is an IPv6 address.
std::optional<NetDevice> AsNetDevice(std::string_view device) {
  constexpr std::string_view Prefix = "net:";
  if (!device.starts_with(Prefix)) return std::nullopt;
  const std::string_view rest = device.substr(Prefix.size());
  // A bracketed host ends at the ']' before its colon: "[::1]:test:0" gives hostEnd 5, host
  // "[::1]" and remote "test:0". With no "]:", npos + 1 wraps to 0, which the next check rejects.
  const std::size_t hostEnd = rest.starts_with('[') ? rest.find("]:") + 1 : rest.find(':');
  // An empty host, as in "net::x", or a host with no colon after it, makes no net device.
  if (hostEnd == 0 || hostEnd == std::string_view::npos || hostEnd + 1 > rest.size()) return std::nullopt;
  return NetDevice{rest.substr(0, hostEnd), rest.substr(hostEnd + 1)};
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted += VisibleText(text);
  quoted += '"';
  return quoted;
}

bool ListsDeviceOf(const DeviceListing& listing, std::string_view host) {
  // The trailing colon keeps host "office" from matching devices of "office2"; the host keeps its
  // brackets, as the listed names do.
  const std::string prefix = "net:" + std::string(host) + ":";
  return std::any_of(listing.devices.begin(), listing.devices.end(),
                     [&](const ListedDevice& device) { return device.name.starts_with(prefix); });
}

// From the net backend, an unknown device and a denied access mean that
// the server answered; anything else, that it could not be reached.
void AddNetAdvice(std::vector<std::string>& lines, const NetDevice& net, std::string_view reason,
                  const DeviceListing& listing) {
  const std::string host = VisibleText(net.host);
  if (reason == NoSuchDevice) {
    lines.push_back("The scanner server " + host + " answers, but has no device " + Quoted(net.remote) +
                    ". Check the device's name in the list below, and that saned on " + host +
                    " can use the scanner (its backend's configuration, the scanner plugged in and switched on).");
  } else if (reason == AccessDenied) {
    lines.push_back("The scanner server " + host +
                    " does not let this machine in: its saned.conf (/etc/sane.d/saned.conf there) must name this "
                    "machine or its network.");
  } else {
    lines.push_back("The scanner server " + host +
                    " could not be reached: no saned answers there, the connection was refused, or the name " + host +
                    " is not known. Check that saned runs on the scanner's machine (on Debian: systemctl status "
                    "saned.socket) and that its saned.conf lets this machine in; that " + host +
                    " is named in this machine's net.conf (/etc/sane.d/net.conf, or net.conf in the folder named by "
                    "SANE_CONFIG_DIR); and that no firewall between the two machines blocks TCP port 6566, saned's "
                    "port, or the data connection it opens.");
  }
  // Only a listing that ran, even one cut short by the time limit, can show that the server serves
  // nothing; with no run, nothing is claimed.
  if (listing.outcome != DeviceListing::Outcome::NotRun && !ListsDeviceOf(listing, net.host)) {
    lines.push_back("The net backend lists no device of " + host + ".");
  }
}

void AddDeviceList(std::vector<std::string>& lines, const DeviceListing& listing, std::size_t capacity) {
  switch (listing.outcome) {
    case DeviceListing::Outcome::NotRun:
      // With no listing there are no devices to print, hence the return instead of a break.
      lines.push_back("The devices SANE can see could not be listed: scanimage -L did not start.");
      return;
    case DeviceListing::Outcome::TimedOut:
      lines.push_back("scanimage -L did not finish in time (a server named in net.conf that does not answer can "
                      "hold it up); the devices it listed before that:");
      break;
    case DeviceListing::Outcome::Listed:
      lines.push_back(listing.devices.empty() ? "SANE sees no device at all (scanimage -L lists none)."
                                              : "The devices SANE can see (scanimage -L):");
      break;
  }
  // A device's line carries NameNote's remark when it has one, such as for a name longer than
  // `capacity`.
  for (const ListedDevice& device : listing.devices) {
    std::string line = "  " + VisibleText(device.name) + "  " + VisibleText(device.description);
    if (const std::string note = NameNote(device.name, capacity); !note.empty()) line += "  " + note;
    lines.push_back(std::move(line));
  }
}

// The devices SANE sees, by name, in one sentence: a few, and how many more.
std::string DevicesSeen(const DeviceListing& listing) {
  constexpr std::size_t MostNamed = 4;
  // A listing that did not run has no names to offer.
  if (listing.outcome == DeviceListing::Outcome::NotRun) return "The devices SANE can see could not be listed.";
  if (listing.devices.empty()) return "SANE sees no device at all (scanimage -L lists none).";
  std::string names;
  for (std::size_t i = 0; i < listing.devices.size() && i < MostNamed; ++i)
    names += (i == 0 ? "" : ", ") + VisibleText(listing.devices[i].name);
  // Six devices give "a, b, c, d and 2 more".
  if (listing.devices.size() > MostNamed) names += " and " + std::to_string(listing.devices.size() - MostNamed) + " more";
  return "SANE sees " + names + ": choose one in the Scanner field's list.";
}

}  // namespace

std::optional<OpenFailure> FindOpenFailure(std::string_view errorOutput) {
  constexpr std::string_view Middle = " failed: ";
  const std::optional<std::string_view> found = LineBehind(errorOutput, "open of device ");
  if (!found) return std::nullopt;
  const std::string_view line = *found;
  // The last " failed: " ends the device name, so a name that holds those words stays whole: "my
  // failed: x failed: Error during device I/O" gives the device "my failed: x".
  const std::size_t middle = line.rfind(Middle);
  if (middle == std::string_view::npos) return std::nullopt;
  return OpenFailure{std::string(line.substr(0, middle)), std::string(line.substr(middle + Middle.size()))};
}

bool ListsDevices(const OpenFailure& failure) {
  // SANE found the device it was asked for, and the device refused: its
  // list and other names cannot help. A server's list tells what it serves.
  return AsNetDevice(failure.device) || (failure.reason != AccessDenied && failure.reason != DeviceBusy);
}

std::vector<std::string> OpenFailureAdvice(const OpenFailure& failure, const DeviceListing& listing,
                                           std::size_t scannerNameCapacity) {
  std::vector<std::string> lines{"scanimage could not open the scanner " + Quoted(failure.device) + ": " +
                                 VisibleText(failure.reason) + "."};
  const auto net = AsNetDevice(failure.device);
  const std::optional<std::string> advice = ReasonAdvice(failure.reason);
  // A busy scanner is busy wherever it is; a server's other answers are its own.
  if (net && failure.reason != DeviceBusy) {
    AddNetAdvice(lines, *net, failure.reason, listing);
  } else if (advice) {
    lines.push_back(*advice);
  }
  // A local scanner that was denied or busy gets only the first line and its reason's advice.
  if (!ListsDevices(failure)) return lines;
  AddDeviceList(lines, listing, scannerNameCapacity);
  // Naming advice follows when SANE did not know the device, or when ReasonAdvice has nothing for
  // the reason, as for "Invalid argument".
  if (failure.reason == NoSuchDevice || !advice) {
    for (std::string& line : NamingAdvice(failure.device, listing, scannerNameCapacity)) lines.push_back(std::move(line));
  }
  return lines;
}

std::string OpenFailureToDo(const OpenFailure& failure, const DeviceListing& listing) {
  if (const auto net = AsNetDevice(failure.device); net && failure.reason != DeviceBusy) {
    std::vector<std::string> lines;
    AddNetAdvice(lines, *net, failure.reason, listing);
    // The first line AddNetAdvice adds is the server's answer; the note about the listing after it
    // is left out.
    return lines.front();
  }
  if (const std::optional<std::string> advice = ReasonAdvice(failure.reason)) return *advice;
  return DevicesSeen(listing);
}

}  // namespace cmdproc
