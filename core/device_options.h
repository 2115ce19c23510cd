// What a scanner offers, read from what `scanimage -d NAME -A` prints: the
// values of its mode, depth and speed options and the ranges of its scan
// area. Each backend names these in its own words; scanimage prints one
// line an option, its values behind the name and its current value last:
//
//       --mode Black & White|Gray[Error Diffusion]|True Gray|24bit Color [24bit Color]
//       --depth 1|8|16 [8]
//       -x 0..215.9mm (in steps of 0.1) [215.9]
//
//   ReadDeviceOptions(text).modes == {"Black & White", "Gray[Error Diffusion]", "True Gray", "24bit Color"}
//
// Contract: pure. The text may come from any device, or from none: what
// is not in the shape above is left out, and an option scanimage marks
// inactive counts as absent, since it cannot be set.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvid {

// "MIN..MAX", in the option's unit.
struct ValueRange {
  double min = 0;
  double max = 0;
  bool operator==(const ValueRange&) const = default;
};

// An option's values: a list ("Gray|Color", "1|8|16") or a range.
struct OptionValues {
  std::vector<std::string> list{};  // without the unit behind the last
  std::optional<ValueRange> range{};
  std::string unit{};              // "mm", "dpi", "" ...
  bool operator==(const OptionValues&) const = default;
};

struct DeviceOptions {
  std::optional<OptionValues> mode{};
  std::optional<OptionValues> depth{};
  std::optional<OptionValues> speed{};
  std::optional<OptionValues> resolution{};
  // The scan area: left and top edge, width and height (-l -t -x -y).
  std::optional<OptionValues> left{};
  std::optional<OptionValues> top{};
  std::optional<OptionValues> width{};
  std::optional<OptionValues> height{};
};

[[nodiscard]] DeviceOptions ReadDeviceOptions(std::string_view text);

// True when `values` lists `value` in any letter case, or `value` is a
// number inside their range.
[[nodiscard]] bool Offers(const OptionValues& values, std::string_view value);

}  // namespace morvid
