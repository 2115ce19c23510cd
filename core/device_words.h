// The scan line in the device's own words: what a scan asks of a device
// that has told what it offers (device_options.h), and what the user is
// told first. A line the device takes as the window writes it stays byte
// for byte; only what the device would refuse changes.
//
//   const DeviceOptions test = ReadDeviceOptions(scanimageA);   // --mode Gray|Color, --depth 1|8|16
//   ChooseDeviceWords(test, {.ScannerName = "test:0", .modeIndex = 2, ...}).words
//     == DeviceWords{.mode = "gray", .depthOne = true}
//
// Contract: pure. The mode is the window's word when the device lists it in
// any letter case; else the device's word of that meaning (mode_meanings.h),
// quoted when it holds a blank; for line art with no one-bit mode, grey at
// a depth of 1 where the device offers that depth. A device without a mode
// option is told none: Colour scans as it scans, Grey and LineArt are
// refused. When no mode fits, `refusal` holds the error box's text. A
// speed the device does not take is left out and told; a speed switch is
// turned on by any speed but 0. The area and resolution options the device
// lacks are left out, and a value thereby unused told; an area past the
// device's ranges is told (the scan goes ahead and is cut there).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/device_options.h"
#include "core/scan_command.h"

namespace morvid {

struct DeviceScan {
  std::string_view ScannerName;
  int modeIndex = 0;  // the mode group's: 0 colour, 1 grey, 2 line art
  std::string_view ScannerSpeed;
  std::string_view Resolution;
  // Whole millimetres, already read as whole numbers by the entry checks.
  int WidthStart = 0;
  int HeightStart = 0;
  int WidthEnd = 0;
  int HeightEnd = 0;
};

struct DeviceChoice {
  DeviceWords words;
  std::optional<std::string> refusal;  // no mode of the device fits: nothing may be scanned
  std::vector<std::string> notices;    // information boxes, in order, before the scan
};

[[nodiscard]] DeviceChoice ChooseDeviceWords(const DeviceOptions& options, const DeviceScan& scan);

}  // namespace morvid
