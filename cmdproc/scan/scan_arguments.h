// What a scan line asked of scanimage, read back from its arguments: the
// device it named, and the option a stray word belonged to.
//
//   ScanDevice({"scanimage", "-d", "test:0", "--mode", "Gray"}) == "test:0"
//   StrayWordOwner({"scanimage", "--resolution", "300", "dpi"}, "dpi") == {"--resolution", "300 dpi"}
//
// Contract: pure. The arguments are those the program got, its own name
// first.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cmdproc {

// The device of "-d NAME", "-dNAME", "--device-name NAME" or
// "--device-name=NAME"; the last one given, as scanimage takes it.
[[nodiscard]] std::optional<std::string> ScanDevice(std::span<const std::string> arguments);

struct SplitValue {
  std::string option;  // "--resolution"
  std::string value;   // the value as the line meant it: "300 dpi"
  bool operator==(const SplitValue&) const = default;
};

// The option whose value a blank split before `stray`, the word scanimage
// found without an option: "--mode True Gray" was meant as one value.
[[nodiscard]] std::optional<SplitValue> StrayWordOwner(std::span<const std::string> arguments, std::string_view stray);

}  // namespace cmdproc
