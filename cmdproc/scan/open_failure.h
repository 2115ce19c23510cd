// What to tell the user when scanimage cannot open the scanner: what went
// wrong in plain words and what to do about it, by SANE's reason (denied:
// the permissions; busy: another program; an I/O error: cable, power or
// network; a network server: what it answered), and for a device SANE did
// not know, the devices it does see and how to reach one whose name cannot
// be typed as the Scanner (device_naming.h).
//
//   const auto failure = FindOpenFailure(errorOutput);  // {"net:office:test:0", "Error during device I/O"}
//   const DeviceListing listing = ListsDevices(*failure) ? ListDevices(scanimage, limit) : DeviceListing{};
//   for (const std::string& line : OpenFailureAdvice(*failure, listing, 20)) std::cerr << line << '\n';
#pragma once

#include "cmdproc/scan/device_list.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cmdproc {

struct OpenFailure {
  std::string device;
  std::string reason;  // SANE's words for its status
  bool operator==(const OpenFailure&) const = default;
};

// scanimage's report "open of device NAME failed: REASON" in its error
// output, if it made one.
[[nodiscard]] std::optional<OpenFailure> FindOpenFailure(std::string_view errorOutput);

// True when the devices SANE sees belong in the advice for `failure`: not
// for a scanner of this machine that was found and refused (denied, busy).
[[nodiscard]] bool ListsDevices(const OpenFailure& failure);

// The lines to show for `failure`, given the devices SANE lists (ignored
// when ListsDevices is false); a device name longer than
// `scannerNameCapacity` cannot be typed. Names and texts from SANE are
// shown with their control characters visible.
[[nodiscard]] std::vector<std::string> OpenFailureAdvice(const OpenFailure& failure, const DeviceListing& listing,
                                                         std::size_t scannerNameCapacity);

// The one sentence of that advice that says what to do, for where one
// sentence is all there is room for (the desktop's notification): the
// reason's advice, a server's answer, or the devices SANE sees.
[[nodiscard]] std::string OpenFailureToDo(const OpenFailure& failure, const DeviceListing& listing);

}  // namespace cmdproc
