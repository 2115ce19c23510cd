// How to reach a device whose SANE name cannot be typed as the Scanner:
// one longer than the field keeps, or one with blanks. The way depends on
// the name. SANE's dll.aliases ends a device name at its first blank, so a
// name with blanks (every discovered airscan name) cannot be aliased: it
// gets a blank-free name of its own in airscan.conf, or the backend's bare
// name, which opens its first device. A USB name such as
// "epson2:libusb:001:004" is reached by the bare backend name, which also
// survives re-plugging, before an alias. Other long names get an alias.
//
//   NameNote("airscan:e0:Brother MFC-L2750DW series", 20)
//       == "(a name with blanks: give it a short name in airscan.conf)"
//   for (const std::string& line : NamingAdvice("airscan:e0:Brother", listing, 20)) ...
//
// Contract: pure. Names and descriptions from SANE are shown with their
// control characters visible.
#pragma once

#include "cmdproc/scan/device_list.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cmdproc {

// What to put behind `name` in the device list; "" for a name that can be
// typed as it is.
[[nodiscard]] std::string NameNote(std::string_view name, std::size_t scannerNameCapacity);

// The lines that tell how to reach the device meant by `failedName`, which
// SANE did not know: the listed device it is the start of, else the listed
// devices whose names cannot be typed; nothing when every listed name could
// have been typed and `failedName` itself was not cut by the field.
[[nodiscard]] std::vector<std::string> NamingAdvice(std::string_view failedName, const DeviceListing& listing,
                                                    std::size_t scannerNameCapacity);

}  // namespace cmdproc
