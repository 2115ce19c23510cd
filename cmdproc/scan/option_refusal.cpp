/*
 * Finds in scanimage's error output which option of the scan line it refused and how, then says
 * what to change. FindOptionRefusal tries four report forms in turn, first match winning, and
 * keeps the option as the scan line writes it. OptionRefusalAdvice adds the values the scanner
 * accepts for it, where the device's options report them, found through Offered and written by
 * Shown.
 */
#include "cmdproc/scan/option_refusal.h"

#include "cmdproc/scan/scan_arguments.h"
#include "cmdproc/scan/scanner_reason.h"
#include "cmdproc/visible_text.h"

#include <charconv>

namespace cmdproc {
namespace {

using morvid::DeviceOptions;
using morvid::OptionValues;

// The text between `lead` and `end` on the line where `lead` stands.
std::optional<std::string_view> Between(std::string_view text, std::string_view lead, std::string_view end) {
  const std::optional<std::string_view> rest = LineBehind(text, lead);
  if (!rest) return std::nullopt;
  // Without `end` on that line, the text is taken as no report at all.
  const std::size_t stop = rest->find(end);
  if (stop == std::string_view::npos) return std::nullopt;
  return rest->substr(0, stop);
}

// The scan line's name for a SANE option scanimage names: the scan area's
// corners are set through -l -t -x -y.
std::string LineName(std::string_view saneName) {
  // Both "--tl-x" and "tl-x" give "-l"; any other name gets "--" back, so "mode" becomes "--mode".
  if (saneName.starts_with("--")) saneName.remove_prefix(2);
  constexpr std::pair<std::string_view, std::string_view> Corners[] = {
      {"tl-x", "-l"}, {"tl-y", "-t"}, {"br-x", "-x"}, {"br-y", "-y"}};
  for (const auto& [corner, option] : Corners)
    if (saneName == corner) return std::string(option);
  return "--" + std::string(saneName);
}

// Null means the option is not one the device's options are read for; a pointer to an empty
// optional means the device reported no values for it. The pointer points into `device` and is
// valid only as long as it is.
const std::optional<OptionValues>* Offered(const DeviceOptions& device, std::string_view option) {
  const std::pair<std::string_view, const std::optional<OptionValues>*> read[] = {
      {"--mode", &device.mode}, {"--depth", &device.depth}, {"--speed", &device.speed}, {"-l", &device.left},
      {"-t", &device.top},      {"-x", &device.width},      {"-y", &device.height},
  };
  for (const auto& [name, values] : read)
    if (name == option) return values;
  return nullptr;
}

// The shortest text that reads back as `value`, as scanimage prints it.
std::string Number(double value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // A conversion error gives an empty text rather than a partial one.
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

// The values as scanimage -A shows them: "Color|Gray", "0..215.9mm".
std::string Shown(const OptionValues& values) {
  std::string text;
  if (values.range) {
    // A range shows as min..max and a list as its values joined by "|"; the unit follows either.
    text = Number(values.range->min) + ".." + Number(values.range->max);
  } else {
    for (const std::string& value : values.list) text += (text.empty() ? "" : "|") + value;
  }
  return VisibleText(text + values.unit);
}

// What Morvid's window does about an option the device lacks.
std::string_view InMorvid(std::string_view option) {
  return option == "--speed" ? ": set Speed to 0 in Morvid" : "";
}

void AddOffer(std::vector<std::string>& lines, const DeviceOptions& device, std::string_view option) {
  const std::optional<OptionValues>* values = Offered(device, option);
  if (values != nullptr && *values) lines.push_back("The scanner accepts " + std::string(option) + " " + Shown(**values));
}

}  // namespace

std::optional<OptionRefusal> FindOptionRefusal(std::string_view errorOutput) {
  using Kind = OptionRefusal::Kind;
  // Only a long option counts, cut at any "=": "--speed=2" gives "--speed".
  if (const auto option = Between(errorOutput, "unrecognized option '", "'"); option && option->starts_with("--"))
    return OptionRefusal{Kind::Unrecognized, std::string(option->substr(0, option->find('=')))};
  if (const auto option = Between(errorOutput, "setting of option ", " failed"))
    return OptionRefusal{Kind::SettingFailed, LineName(*option)};
  if (const auto option = LineBehind(errorOutput, "attempted to set inactive option "))
    return OptionRefusal{Kind::Inactive, LineName(*option)};
  if (const auto word = Between(errorOutput, "argument without option: `", "'"))
    return OptionRefusal{Kind::WithoutOption, std::string(*word)};
  return std::nullopt;
}

std::vector<std::string> OptionRefusalAdvice(const OptionRefusal& refusal, std::span<const std::string> arguments,
                                             const DeviceOptions& device) {
  using Kind = OptionRefusal::Kind;
  std::vector<std::string> lines;
  const std::string option = VisibleText(refusal.word);
  switch (refusal.kind) {
    case Kind::Unrecognized:
      // scanimage knew the option of no device, so the device is asked
      // only whether it has one of that name after all.
      AddOffer(lines, device, refusal.word);
      // No values came back from the device, so the option is taken as absent; for --speed, what
      // to do in Morvid is added.
      if (lines.empty()) lines.push_back("This scanner has no " + option + " option" + std::string(InMorvid(refusal.word)));
      break;
    // A setting the device refused gets its accepted values, or no line at all when the device
    // reports none.
    case Kind::SettingFailed: AddOffer(lines, device, refusal.word); break;
    case Kind::Inactive:
      lines.push_back("The scanner does not use " + option + " with the other settings of this scan" +
                      std::string(InMorvid(refusal.word)));
      break;
    case Kind::WithoutOption:
      // When StrayWordOwner finds the option whose value the stray word split off from, the blank
      // is blamed and that option's values are offered.
      if (const auto split = StrayWordOwner(arguments, refusal.word)) {
        lines.push_back("The value of " + VisibleText(split->option) + ", \"" + VisibleText(split->value) +
                        "\", holds a blank: scanimage takes a value only up to its first blank.");
        AddOffer(lines, device, split->option);
      } else {
        lines.push_back("\"" + option + "\" stands in the scan line without an option before it.");
      }
      break;
  }
  return lines;
}

}  // namespace cmdproc
