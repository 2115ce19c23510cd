// What to tell the user when scanimage would not take an option of the
// scan line, in the words of the device itself: the values it offers for
// that option (read from "scanimage -A" by core/device_options.h), or that
// it has no such option.
//
//   const auto refusal = FindOptionRefusal("scanimage: setting of option --mode failed (Invalid argument)\n");
//   OptionRefusalAdvice(*refusal, arguments, ReadDeviceOptions(scanimageA))
//       == {"The scanner accepts --mode Color|Gray"}
//
// Contract: pure. scanimage's four refusals are read: "unrecognized option
// '--X'", "setting of option --X failed (...)", "attempted to set inactive
// option X" and "argument without option: `W'". Options are told by the
// names the scan line uses ("-x" for the width scanimage sets as br-x);
// the device's values are shown with their control characters visible.
#pragma once

#include "core/device_options.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cmdproc {

struct OptionRefusal {
  enum class Kind { Unrecognized, SettingFailed, Inactive, WithoutOption };
  Kind kind = Kind::Unrecognized;
  std::string word;  // the option ("--mode", "-x"), or for WithoutOption the stray word
  bool operator==(const OptionRefusal&) const = default;
};

[[nodiscard]] std::optional<OptionRefusal> FindOptionRefusal(std::string_view errorOutput);

// The lines for `refusal` of the scan line `arguments` (its program first),
// given what the device offers.
[[nodiscard]] std::vector<std::string> OptionRefusalAdvice(const OptionRefusal& refusal,
                                                           std::span<const std::string> arguments,
                                                           const morvid::DeviceOptions& device);

}  // namespace cmdproc
