// The scan line read back from scanimage's arguments: the device, in each
// way scanimage takes one, and the option a blank split.
#include "cmdproc/scan/scan_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each row names the rule it checks, and SCOPED_TRACE tags any failure with that rule. A "-d" with
// nothing after it gives no device, and the first argument is never read as an option because it
// is the program's own name, so "-dx" there gives nothing.
TEST(ScanArgumentsTest, TheDeviceIsFoundInEachFormScanimageTakes) {
  const struct {
    const char* rule;
    std::vector<std::string> arguments;
    std::optional<std::string> device;
  } rows[] = {
      {"-d and the name", {"scanimage", "-d", "test:0", "--mode", "Gray"}, "test:0"},
      {"-d glued to the name", {"scanimage", "-dtest:1"}, "test:1"},
      {"the long form", {"scanimage", "--device-name", "net:a:b"}, "net:a:b"},
      {"the long form with =", {"scanimage", "--device-name=airscan:e0:mfp"}, "airscan:e0:mfp"},
      {"the last one counts", {"scanimage", "-d", "test:0", "-d", "test:1"}, "test:1"},
      {"none", {"scanimage", "--mode", "Gray"}, std::nullopt},
      {"-d at the end has no name", {"scanimage", "-d"}, std::nullopt},
      {"the program's own name is not read", {"-dx"}, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rule);
    EXPECT_EQ(cmdproc::ScanDevice(row.arguments), row.device);
  }
}

// The stray's last place counts: in "--mode Gray -x Gray Gray" the final "Gray" is the stray, so
// its owner is "-x" with "Gray Gray", not "--mode". A stray after a value given with "=", or right
// after an option, has no owner.
TEST(ScanArgumentsTest, TheOptionWhoseValueABlankSplitIsFound) {
  using cmdproc::SplitValue;
  const struct {
    const char* rule;
    std::vector<std::string> arguments;
    const char* stray;
    std::optional<SplitValue> owner;
  } rows[] = {
      {"a resolution with its unit", {"scanimage", "--resolution", "300", "dpi"}, "dpi",
       SplitValue{"--resolution", "300 dpi"}},
      {"the last place of the word", {"scanimage", "--mode", "Gray", "-x", "Gray", "Gray"}, "Gray",
       SplitValue{"-x", "Gray Gray"}},
      {"a word after an option's value given with =", {"scanimage", "--mode=True", "Gray"}, "Gray", std::nullopt},
      {"a word after an option", {"scanimage", "-x", "--mode", "Gray"}, "Gray", std::nullopt},
      {"a word not there", {"scanimage", "-x", "1", "2"}, "3", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rule);
    EXPECT_EQ(cmdproc::StrayWordOwner(row.arguments, row.stray), row.owner);
  }
}

}  // namespace
