#include "core/device_words.h"

#include <algorithm>
#include <charconv>

#include "core/mode_meanings.h"
#include "text/text.h"

namespace morvid {
namespace {

constexpr std::size_t ColourIndex = 0;
constexpr std::size_t GreyIndex = 1;
constexpr std::size_t LineArtIndex = 2;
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

// The mode the line writes for the group's item `index`: the window's word
// where the device lists it, else the device's best word of that meaning;
// nothing when it has none.
std::optional<DeviceWords> ModeWords(const OptionValues& modes, std::size_t index) {
  if (Listed(modes, ModeMeanings.at(index).word)) return DeviceWords{};
  const std::string* best = nullptr;
  ModeRank bestRank;
  for (const std::string& value : modes.list) {
    const std::optional<ModeFit> fit = MeaningOf(value);
    if (!fit || fit->index != index || (best != nullptr && !(fit->rank < bestRank))) continue;
    best = &value;
    bestRank = fit->rank;
  }
  if (best == nullptr) return std::nullopt;
  return DeviceWords{.mode = AsArgument(*best)};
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

bool IsSwitch(const OptionValues& values) {
  return values.list.size() == 2 && EqualsIgnoreCase(values.list[0], "yes") && EqualsIgnoreCase(values.list[1], "no");
}

// Whether and how the speed is written, and what the user is told of it.
void ChooseSpeed(const DeviceOptions& options, const DeviceScan& scan, DeviceChoice& choice) {
  if (!SpeedOptionWritten(scan.ScannerSpeed)) return;
  std::string notice;
  if (!options.speed) {
    notice = Join({"Scanner ", scan.ScannerName, " has no speed setting - Speed ", scan.ScannerSpeed,
                   " is not used (set Speed to 0 to leave this note out)"});
  } else if (IsSwitch(*options.speed)) {
    // A one-digit field cannot say yes: any speed but 0 turns the switch on.
    choice.words.speedSwitch = true;
    if (scan.ScannerSpeed != "1")
      notice = Join({"Scanner ", scan.ScannerName, " has a speed switch, on or off: Speed ", scan.ScannerSpeed,
                     " turns it on, as any Speed but 0 does"});
  } else if (!Offers(*options.speed, scan.ScannerSpeed)) {
    notice = Join({"Scanner ", scan.ScannerName, " offers the speeds ", OfferedText(*options.speed), " - Speed ",
                   scan.ScannerSpeed, " is not used"});
  }
  if (notice.empty()) return;
  if (!choice.words.speedSwitch) choice.words.speedTaken = false;
  choice.notices.push_back(std::move(notice));
}

// The area and resolution options the device lacks are left out of the
// line, which it would refuse; the user is told of each value that is
// thereby not used (a left or top edge of 0 is where the device starts
// anyway).
void ChooseAreaAndResolution(const DeviceOptions& options, const DeviceScan& scan, DeviceChoice& choice) {
  DeviceWords& words = choice.words;
  words.leftTaken = options.left.has_value();
  words.topTaken = options.top.has_value();
  words.widthTaken = options.width.has_value();
  words.heightTaken = options.height.has_value();
  words.resolutionTaken = options.resolution.has_value();
  std::vector<std::string> unused;
  if (!words.leftTaken && scan.WidthStart != 0) unused.emplace_back("left edge");
  if (!words.topTaken && scan.HeightStart != 0) unused.emplace_back("top edge");
  if (!words.widthTaken) unused.emplace_back("width");
  if (!words.heightTaken) unused.emplace_back("height");
  if (!unused.empty())
    choice.notices.push_back(Join({"Scanner ", scan.ScannerName, " has no setting for the scan area's ",
                                   ListText(unused, ", ", " and "), " - those Scan Size values are not used"}));
  if (!words.resolutionTaken)
    choice.notices.push_back(Join({"Scanner ", scan.ScannerName, " has no resolution setting - Resolution ",
                                   scan.Resolution, " is not used"}));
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
  if (options.mode && !options.mode->list.empty()) {
    const std::optional<DeviceWords> words = ModeFor(options, static_cast<std::size_t>(scan.modeIndex));
    if (!words) {
      choice.refusal = Refusal(options, scan.ScannerName);
      return choice;
    }
    choice.words = *words;
  } else if (static_cast<std::size_t>(scan.modeIndex) == ColourIndex) {
    // The device scans as it always does, in the one mode it has: the
    // window's first, which asks for nothing else.
    choice.words.modeTaken = false;
  } else {
    choice.refusal = Join({"Scanner ", scan.ScannerName,
                           " has no mode setting: it scans in its one mode, whatever is chosen - choose Colour to "
                           "scan with it"});
    return choice;
  }
  ChooseSpeed(options, scan, choice);
  ChooseAreaAndResolution(options, scan, choice);
  if (auto notice = AreaNotice(options, scan)) choice.notices.push_back(std::move(*notice));
  return choice;
}

}  // namespace morvid
