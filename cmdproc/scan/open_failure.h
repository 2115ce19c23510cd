// What to tell the user when scanimage cannot open the scanner: what went
// wrong in plain words, what to check, the devices SANE does see, and how
// to reach a device whose name is longer than the Scanner field keeps.
//
//   const auto failure = FindOpenFailure(errorOutput);  // {"net:office:test:0", "Error during device I/O"}
//   for (const std::string& line : OpenFailureAdvice(*failure, listing)) std::cerr << line << '\n';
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

// The lines to show for `failure`, given the devices SANE lists; a device
// name longer than `scannerNameCapacity` needs an alias to be typed. Names
// and texts from SANE are shown with their control characters visible.
[[nodiscard]] std::vector<std::string> OpenFailureAdvice(const OpenFailure& failure, const DeviceListing& listing,
                                                         std::size_t scannerNameCapacity);

}  // namespace cmdproc
