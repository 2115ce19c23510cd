// What a refused option of the scan line tells the user: scanimage's four
// refusals, read from its error output, answered with what the device
// offers as "scanimage -A" shows it.
#include "cmdproc/scan/option_refusal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cmdproc::OptionRefusal;
using Kind = cmdproc::OptionRefusal::Kind;

// Options as SANE's test device shows them, and a speed option as a
// backend with one does; the last one marked inactive.
constexpr const char* TestDevice =
    "All options specific to device `test:0':\n"
    "    --mode Gray|Color [Gray]\n"
    "    --depth 1|8|16 [8]\n"
    "    -l 0..200mm [0]\n"
    "    -x 0..200mm [80]\n"
    "    --three-pass-order RGB|RBG|GBR|GRB|BRG|BGR [inactive]\n";

// Ends every line with "\n", so no lines give "" and each expected text holds one "\n" per advice
// line.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The rows give the names the test expects: "--speed=2" loses its glued value, "br-x" becomes
// "-x", "tl-y" becomes "-t", and a bare "depth" becomes "--depth" even with no line end after it.
// A short "-- 'q'" refusal and a failed device open give nothing.
TEST(OptionRefusalTest, EachOfScanimagesRefusalsIsReadWithTheOptionAsTheLineNamesIt) {
  const struct {
    const char* rule;
    const char* errorOutput;
    std::optional<OptionRefusal> expected;
  } rows[] = {
      {"an option no one has", "Output format is not set, using pnm as a default.\n"
                               "./scanimage.exe: unrecognized option '--speed'\n",
       OptionRefusal{Kind::Unrecognized, "--speed"}},
      {"an option with its value glued on", "scanimage: unrecognized option '--speed=2'\r\n",
       OptionRefusal{Kind::Unrecognized, "--speed"}},
      {"a value the device would not take", "scanimage: setting of option --mode failed (Invalid argument)\n",
       OptionRefusal{Kind::SettingFailed, "--mode"}},
      {"a corner of the area: the line's own name", "scanimage: setting of option --br-x failed (Invalid argument)\n",
       OptionRefusal{Kind::SettingFailed, "-x"}},
      {"an inactive option, at the very end", "scanimage: attempted to set inactive option depth",
       OptionRefusal{Kind::Inactive, "--depth"}},
      {"an inactive corner", "scanimage: attempted to set inactive option tl-y\r\n",
       OptionRefusal{Kind::Inactive, "-t"}},
      {"a word without an option", "scanimage.exe: argument without option: `dpi'; try scanimage.exe --help\n",
       OptionRefusal{Kind::WithoutOption, "dpi"}},
      {"a short option no one has is not read", "scanimage: invalid option -- 'q'\n", std::nullopt},
      {"a failed open is not a refusal", "scanimage: open of device test:9 failed: Invalid argument\n", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rule);
    // The defaulted operator== of OptionRefusal makes both the kind and the word count, and an
    // empty optional matches only an empty one.
    EXPECT_EQ(cmdproc::FindOptionRefusal(row.errorOutput), row.expected);
  }
}

// Every row uses the same options from TestDevice. "--resolution" is not among them, so its
// refusal gets no lines. "--speed" gets its own hint, and a stray "Gray" is joined with the "True"
// before it into the value the scan line meant for "--mode".
TEST(OptionRefusalTest, TheDevicesOwnValuesOrItsLackOfTheOptionAreShown) {
  // Read once for all rows; which line of TestDevice answers each refusal shows in the expected
  // texts.
  const morvid::DeviceOptions device = morvid::ReadDeviceOptions(TestDevice);
  const struct {
    const char* rule;
    OptionRefusal refusal;
    std::vector<std::string> arguments;
    std::string expected;
  } rows[] = {
      {"a mode it does not list: its modes", {Kind::SettingFailed, "--mode"},
       {"scanimage", "-d", "test:0", "--mode", "Lineart"}, "The scanner accepts --mode Gray|Color\n"},
      {"an area past its range: the range with its unit", {Kind::SettingFailed, "-x"},
       {"scanimage", "-d", "test:0", "-x", "300"}, "The scanner accepts -x 0..200mm\n"},
      {"a setting of an option Morvid does not read: nothing more", {Kind::SettingFailed, "--resolution"},
       {"scanimage", "-d", "test:0", "--resolution", "7"}, ""},
      {"no speed option: the speed is left out in Morvid", {Kind::Unrecognized, "--speed"},
       {"scanimage", "-d", "test:0", "--speed", "2"}, "This scanner has no --speed option: set Speed to 0 in Morvid\n"},
      {"no such option at all", {Kind::Unrecognized, "--brightness"}, {"scanimage", "-d", "test:0"},
       "This scanner has no --brightness option\n"},
      {"an option inactive with the other settings", {Kind::Inactive, "--three-pass-order"},
       {"scanimage", "-d", "test:0", "--three-pass-order", "RGB"},
       "The scanner does not use --three-pass-order with the other settings of this scan\n"},
      {"a value split at a blank: the value meant, and the device's values", {Kind::WithoutOption, "Gray"},
       {"scanimage", "-d", "test:0", "--mode", "True", "Gray", "-x", "20"},
       "The value of --mode, \"True Gray\", holds a blank: scanimage takes a value only up to its first blank.\n"
       "The scanner accepts --mode Gray|Color\n"},
      {"a word with no option before it", {Kind::WithoutOption, "extra"}, {"scanimage", "extra", "-d", "test:0"},
       "\"extra\" stands in the scan line without an option before it.\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rule);
    // Joined turns the advice lines into one text, so a missing, extra or reordered line fails the
    // comparison.
    EXPECT_EQ(Joined(cmdproc::OptionRefusalAdvice(row.refusal, row.arguments, device)), row.expected);
  }
}

// The device's value here holds the control bytes ESC (0x1b) and BEL (0x07). The expected text
// shows them as "^[" and "^G", so they never reach the terminal raw.
TEST(OptionRefusalTest, ValuesFromTheDeviceCannotSteerTheTerminal) {
  const morvid::DeviceOptions device = morvid::ReadDeviceOptions("    --mode Gray|\x1b]0;t\x07 [Gray]\n");
  // The scan line is empty: a failed setting is answered from the device's values alone.
  EXPECT_EQ(Joined(cmdproc::OptionRefusalAdvice({Kind::SettingFailed, "--mode"}, {}, device)),
            "The scanner accepts --mode Gray|^[]0;t^G\n");
}

}  // namespace
