#include "core/device_words.h"

#include <algorithm>
#include <charconv>

#include "core/mode_meanings.h"
#include "text/text.h"

namespace morvid {
namespace {

constexpr std::size_t LineArtIndex = 2;
constexpr std::size_t GreyIndex = 1;
// The area fields hold whole millimetres; a platen a fraction of one
// smaller than a field's value cuts nothing that shows.
constexpr double AreaTolerance = 0.5;

// The device's own spelling of `name`, when it lists it.
std::optional<std::string> Listed(const OptionValues& modes, std::string_view name) {
  const auto found = std::ranges::find_if(modes.list, [&](const std::string& value) {
    return !name.empty() && EqualsIgnoreCase(value, name);
  });
  if (found == modes.list.end()) return std::nullopt;
  return *found;
}

// The command processor takes a quoted part as one argument.
std::string AsArgument(const std::string& value) {
  return value.find(' ') == std::string::npos ? value : Join({"\"", value, "\""});
}

// The mode the line writes for the group's item `index`; nothing when the
// device has none of that meaning.
std::optional<DeviceWords> ModeWords(const OptionValues& modes, std::size_t index) {
  const ModeMeaning& meaning = ModeMeanings.at(index);
  if (Listed(modes, meaning.word)) return DeviceWords{};
  for (const std::string_view name : meaning.names)
    if (const auto value = Listed(modes, name)) return DeviceWords{.mode = AsArgument(*value)};
  return std::nullopt;
}

std::optional<DeviceWords> LineArtAsGrey(const DeviceOptions& options) {
  if (!options.depth || !Offers(*options.depth, "1")) return std::nullopt;
  std::optional<DeviceWords> grey = ModeWords(*options.mode, GreyIndex);
  if (!grey) return std::nullopt;
  if (grey->mode.empty()) grey->mode = ModeMeanings[GreyIndex].word;
  grey->depthOne = true;
  return grey;
}

std::optional<DeviceWords> ModeFor(const DeviceOptions& options, std::size_t index) {
  std::optional<DeviceWords> words = ModeWords(*options.mode, index);
  if (!words && index == LineArtIndex) words = LineArtAsGrey(options);
  return words;
}

std::string ListText(const std::vector<std::string>& values, std::string_view separator,
                     std::string_view lastSeparator) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += i + 1 == values.size() ? lastSeparator : separator;
    text += values[i];
  }
  return text;
}

std::string Refusal(const DeviceOptions& options, std::string_view ScannerName) {
  std::vector<std::string> fitting;
  for (std::size_t index = 0; index < ModeMeanings.size(); ++index)
    if (ModeFor(options, index)) fitting.emplace_back(ModeMeanings[index].caption);
  const std::string offered = ListText(options.mode->list, ", ", ", ");
  if (fitting.empty())
    return Join({"Scanner ", ScannerName, " offers the modes ", offered, " - none of them is Colour, Grey or LineArt"});
  return Join({"Scanner ", ScannerName, " offers the modes ", offered, " - choose ", ListText(fitting, ", ", " or ")});
}

std::string NumberText(double value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

std::string OfferedText(const OptionValues& values) {
  if (values.range) return Join({NumberText(values.range->min), "..", NumberText(values.range->max)});
  return ListText(values.list, ", ", ", ");
}

std::optional<std::string> SpeedNotice(const DeviceOptions& options, const DeviceScan& scan) {
  if (!SpeedOptionWritten(scan.ScannerSpeed)) return std::nullopt;
  if (!options.speed)
    return Join({"Scanner ", scan.ScannerName, " has no speed setting - Speed ", scan.ScannerSpeed,
                 " is not used (set Speed to 0 to leave this note out)"});
  if (Offers(*options.speed, scan.ScannerSpeed)) return std::nullopt;
  return Join({"Scanner ", scan.ScannerName, " offers the speeds ", OfferedText(*options.speed), " - Speed ",
               scan.ScannerSpeed, " is not used"});
}

bool InMillimetres(const std::optional<OptionValues>& values) {
  return values && values->range && values->unit == "mm";
}

// Whether the edges from `start` to `end` reach past what an edge option
// and a size option allow; the size's range runs from the edge's least.
bool PastDevice(const std::optional<OptionValues>& edge, const OptionValues& size, int start, int end) {
  const double least = InMillimetres(edge) ? edge->range->min : 0;
  return start < least - AreaTolerance || end > least + size.range->max + AreaTolerance;
}

std::optional<std::string> AreaNotice(const DeviceOptions& options, const DeviceScan& scan) {
  if (!InMillimetres(options.width) || !InMillimetres(options.height)) return std::nullopt;
  if (!PastDevice(options.left, *options.width, scan.WidthStart, scan.WidthEnd) &&
      !PastDevice(options.top, *options.height, scan.HeightStart, scan.HeightEnd))
    return std::nullopt;
  return Join({"Scan area reaches past what scanner ", scan.ScannerName, " can scan, ",
               NumberText(options.width->range->max), " x ", NumberText(options.height->range->max),
               " mm at most - the image will be cut there"});
}

}  // namespace

DeviceChoice ChooseDeviceWords(const DeviceOptions& options, const DeviceScan& scan) {
  DeviceChoice choice;
  // A device without a mode option cannot be told one; its line stays.
  if (options.mode && !options.mode->list.empty()) {
    const std::optional<DeviceWords> words = ModeFor(options, static_cast<std::size_t>(scan.modeIndex));
    if (!words) {
      choice.refusal = Refusal(options, scan.ScannerName);
      return choice;
    }
    choice.words = *words;
  }
  if (auto notice = SpeedNotice(options, scan)) {
    choice.words.speedTaken = false;
    choice.notices.push_back(std::move(*notice));
  }
  if (auto notice = AreaNotice(options, scan)) choice.notices.push_back(std::move(*notice));
  return choice;
}

}  // namespace morvid
