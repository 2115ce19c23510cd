#include "core/device_options.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "text/text.h"

namespace morvid {
namespace {

constexpr std::string_view Inactive = "inactive";
constexpr std::string_view AutoPrefix = "auto|";
// Tags scanimage may print behind the current value.
constexpr std::array<std::string_view, 3> TrailingTags = {"advanced", "hardware", "read-only"};

std::string_view TrimLeft(std::string_view text) noexcept {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

std::string_view TrimRight(std::string_view text) noexcept {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// The " [...]" group that ends `text`, without its brackets; nothing when
// the text does not end in one. A value such as "Gray[Error Diffusion]" has
// no blank before its bracket, so it is never taken for the group.
std::optional<std::string_view> TrailingGroup(std::string_view text) noexcept {
  if (!text.ends_with(']')) return std::nullopt;
  const std::size_t open = text.rfind(" [");
  if (open == std::string_view::npos) return std::nullopt;
  return text.substr(open + 2, text.size() - open - 3);
}

std::string_view WithoutTrailingGroup(std::string_view text, std::string_view group) noexcept {
  return TrimRight(text.substr(0, text.size() - group.size() - 3));
}

// A number as scanimage prints it ("-42.17", "200", "215.9"), and the rest
// of the text behind it.
std::optional<double> LeadingNumber(std::string_view& text) noexcept {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

bool IsUnit(std::string_view text) noexcept {
  for (const char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '%')) return false;
  return true;
}

// "0..200mm (in steps of 1)": a range; anything else is a list.
std::optional<OptionValues> RangeValues(std::string_view text) {
  if (const std::size_t steps = text.find(" (in steps of "); steps != std::string_view::npos)
    text = text.substr(0, steps);
  OptionValues values;
  ValueRange range;
  // from_chars reads "0." of "0..200mm" as a number, so the lower end is
  // read only up to the two dots.
  const std::size_t dots = text.find("..");
  if (dots == std::string_view::npos) return std::nullopt;
  std::string_view lower = text.substr(0, dots);
  const std::optional<double> min = LeadingNumber(lower);
  if (!min || !lower.empty()) return std::nullopt;
  text.remove_prefix(dots + 2);
  const std::optional<double> max = LeadingNumber(text);
  // A vector option ("0..255,...") takes many values, never one of ours.
  if (!max || !IsUnit(text)) return std::nullopt;
  range.min = *min;
  range.max = *max;
  values.range = range;
  values.unit = text;
  return values;
}

OptionValues ListValues(std::string_view text) {
  OptionValues values;
  for (std::size_t start = 0;;) {
    const std::size_t bar = text.find('|', start);
    values.list.emplace_back(text.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  // The unit is printed behind the last of a list of numbers: "75|150|300dpi".
  std::string_view last = values.list.back();
  if (LeadingNumber(last) && !last.empty() && IsUnit(last)) {
    values.unit = last;
    values.list.back().resize(values.list.back().size() - last.size());
  }
  return values;
}

struct OptionLine {
  std::string_view name;  // "--mode", "-l"
  OptionValues values;
  bool active = true;
};

std::optional<OptionLine> ReadOptionLine(std::string_view line) {
  line = TrimRight(TrimLeft(line));
  if (!line.starts_with('-')) return std::nullopt;
  OptionLine option;
  // A switch prints its values glued to its name: "--speed[=(yes|no)]".
  const std::size_t nameEnd = line.find_first_of(" [");
  option.name = line.substr(0, nameEnd);
  if (nameEnd == std::string_view::npos) return option;
  std::string_view rest = line.substr(nameEnd);
  if (rest.starts_with("[=(")) {
    const std::size_t close = rest.find(")]");
    if (close == std::string_view::npos) return std::nullopt;
    option.values = ListValues(rest.substr(3, close - 3));
    rest = rest.substr(close + 2);
  }

  // The blank before a switch's " [no]" or " [inactive]" marks it as a group,
  // so the values are trimmed only once the groups are off.
  while (const auto tag = TrailingGroup(rest)) {
    const bool trailingTag = std::ranges::find(TrailingTags, *tag) != TrailingTags.end();
    if (*tag == Inactive) option.active = false;
    rest = WithoutTrailingGroup(rest, *tag);
    // Behind the tags comes the current value, the last group there is.
    if (!trailingTag) break;
  }
  rest = TrimLeft(rest);
  // scanimage writes "auto|" before the values of an option the backend can
  // also set itself, and a word list's bar once more: "auto||75|150dpi".
  if (rest.starts_with(AutoPrefix)) {
    rest.remove_prefix(AutoPrefix.size());
    if (rest.starts_with('|')) rest.remove_prefix(1);
  }
  if (rest.empty()) return option;
  if (auto range = RangeValues(rest)) {
    option.values = std::move(*range);
  } else {
    option.values = ListValues(rest);
  }
  return option;
}

}  // namespace

DeviceOptions ReadDeviceOptions(std::string_view text) {
  DeviceOptions options;
  const std::pair<std::string_view, std::optional<OptionValues> DeviceOptions::*> wanted[] = {
      {"--mode", &DeviceOptions::mode},   {"--depth", &DeviceOptions::depth}, {"--speed", &DeviceOptions::speed},
      {"-l", &DeviceOptions::left},       {"-t", &DeviceOptions::top},        {"-x", &DeviceOptions::width},
      {"-y", &DeviceOptions::height},     {"--resolution", &DeviceOptions::resolution},
  };
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::optional<OptionLine> option = ReadOptionLine(text.substr(start, end - start));
    start = end + 1;
    if (!option || !option->active) continue;
    for (const auto& [name, member] : wanted)
      if (option->name == name) options.*member = option->values;
  }
  return options;
}

bool Offers(const OptionValues& values, std::string_view value) {
  for (const std::string& listed : values.list)
    if (EqualsIgnoreCase(listed, value)) return true;
  std::string_view number = value;
  const std::optional<double> asNumber = LeadingNumber(number);
  if (!asNumber || !number.empty()) return false;
  if (values.range) return *asNumber >= values.range->min && *asNumber <= values.range->max;
  for (std::string_view listed : values.list) {
    const std::optional<double> listedNumber = LeadingNumber(listed);
    if (listedNumber && listed.empty() && *listedNumber == *asNumber) return true;
  }
  return false;
}

}  // namespace morvid
