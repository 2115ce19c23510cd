// What SANE's words for why a scanner failed ("Device busy") tell the
// person at it to do, whether scanimage could not open the scanner or the
// scanner would not start.
//
//   ReasonAdvice("Device busy") == "Another program holds the scanner: ..."
//
// Contract: pure. SANE's words are matched as they are; words with no
// advice of their own give nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cmdproc {

// SANE's words for SANE_STATUS_INVAL, SANE_STATUS_ACCESS_DENIED,
// SANE_STATUS_DEVICE_BUSY and SANE_STATUS_IO_ERROR.
inline constexpr std::string_view NoSuchDevice = "Invalid argument";
inline constexpr std::string_view AccessDenied = "Access to resource has been denied";
inline constexpr std::string_view DeviceBusy = "Device busy";
inline constexpr std::string_view DeviceIoError = "Error during device I/O";

// The rest of the first line of scanimage's error output that holds
// `lead`, behind it and without its line end ("sane_start: " gives
// "Device busy"); nothing when no line holds it.
[[nodiscard]] std::optional<std::string_view> LineBehind(std::string_view errorOutput, std::string_view lead);

// The advice for a scanner of this machine, or one reached over the
// network, that failed with `reason`.
[[nodiscard]] std::optional<std::string> ReasonAdvice(std::string_view reason);

}  // namespace cmdproc
