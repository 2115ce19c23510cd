/*
 * Reads two things from a scan line whose program comes first: the device it names, and the option
 * a stray word was split from.
 */
#include "cmdproc/scan/scan_arguments.h"

namespace cmdproc {

std::optional<std::string> ScanDevice(std::span<const std::string> arguments) {
  constexpr std::string_view LongName = "--device-name";
  std::optional<std::string> device;
  // Starts behind the program. A later device option replaces an earlier one, and a trailing "-d"
  // with nothing after it is skipped.
  for (std::size_t at = 1; at < arguments.size(); ++at) {
    const std::string_view argument = arguments[at];
    const bool hasNext = at + 1 < arguments.size();
    if ((argument == "-d" || argument == LongName) && hasNext) {
      device = arguments[++at];
    } else if (argument.starts_with("-d") && argument.size() > 2 && argument[2] != '-') {
      device = std::string(argument.substr(2));
    } else if (argument.starts_with(LongName) && argument.substr(LongName.size()).starts_with('=')) {
      device = std::string(argument.substr(LongName.size() + 1));
    }
  }
  return device;
}

std::optional<SplitValue> StrayWordOwner(std::span<const std::string> arguments, std::string_view stray) {
  // Walks from the end down to index 3, so the option is never the program. With "--mode", "True",
  // "Gray" and the stray word "Gray", the value is "True Gray".
  for (std::size_t at = arguments.size(); at-- > 3;) {
    if (arguments[at] != stray) continue;
    const std::string& value = arguments[at - 1];
    const std::string& option = arguments[at - 2];
    if (value.starts_with('-') || !option.starts_with('-') || option.find('=') != std::string::npos) return std::nullopt;
    return SplitValue{option, value + " " + std::string(stray)};
  }
  return std::nullopt;
}

}  // namespace cmdproc
