// How a device name that cannot be typed as the Scanner is reached: by the
// kind of name, as SANE's alias reader and its backends take names.
#include "cmdproc/scan/device_naming.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The Scanner field's capacity in every call: 20 characters, so "net:office:test:0123" (20) fits
// as it is, while "epson2:libusb:001:004" (21) does not.
constexpr std::size_t ScannerField = 20;

using cmdproc::DeviceListing;

// Ends each advice line with a newline and joins them, so a list compares as one string, an empty
// list as "", and a failing expectation prints the whole advice.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The alias advice, expected for a long name without blanks, after the bare-backend advice when
// the name is a USB one.
const std::string Alias =
    "A device name longer than 20 characters is used through a short SANE alias: a line \"alias office DEVICE\" in "
    "SANE's dll.aliases (/etc/sane.d/dll.aliases for all users; for yourself, dll.aliases in a folder of your own "
    "named by SANE_CONFIG_DIR=FOLDER: with the closing colon), then \"office\" as the Scanner name.\n";
// Expected first whenever the name holds a blank, ahead of the airscan or bare-name advice.
const std::string NoAlias =
    "A name with blanks cannot be given a SANE alias: dll.aliases ends the name at its first blank.\n";
// Expected after NoAlias for a name with blanks that starts "airscan:".
const std::string AirscanName =
    "Give the scanner a short name without blanks in the [devices] section of airscan.conf (/etc/sane.d/airscan.conf, "
    "or airscan.conf in the folder named by SANE_CONFIG_DIR): a line \"office = http://ADDRESS/eSCL, eSCL\" makes a "
    "device such as \"airscan:e1:office\" (scanimage -L shows its number). Or type \"airscan\" as the Scanner: the "
    "backend's bare name opens its first device.\n";
// The bare name "epson2" is the part before the first colon; the quoted name here is the listed
// device's.
const std::string UsbName =
    "Type \"epson2\" as the Scanner: the backend's bare name opens its first device, and finds it again when it is "
    "plugged in anew, which changes the numbers in \"epson2:libusb:001:004\".\n";

// Each row lists its one device, and "other:0" is the start of no listed name and shorter than the
// field, so the advice comes from the listed name's kind alone, and a name that fits gives none.
TEST(DeviceNamingTest, EachKindOfNameGetsTheWayThatReachesIt) {
  const struct {
    const char* rule;
    const char* name;
    const char* note;        // behind the name in the device list
    std::string advice;      // when the list holds only this device
  } rows[] = {
      {"a discovered airscan name: blanks, so a name of its own in airscan.conf",
       "airscan:e0:Brother MFC-L2750DW series", "(a name with blanks: give it a short name in airscan.conf)",
       NoAlias + AirscanName},
      {"blanks in another backend's name: its bare name", "hpaio:Office Jet", "(a name with blanks: use \"hpaio\")",
       NoAlias + "Type \"hpaio\" as the Scanner: the backend's bare name opens its first device.\n"},
      {"a USB name: the bare backend, which survives re-plugging, then an alias", "epson2:libusb:001:004",
       "(longer than the Scanner field: use \"epson2\", or give it an alias)", UsbName + Alias},
      {"another long name: an alias", "net:scanners.example:test:0",
       "(longer than the Scanner field: give it an alias)", Alias},
      {"a short name: typed as it is", "hp:libusb:001:004", "", ""},
      {"twenty characters: typed as it is", "net:office:test:0123", "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rule);
    // The note depends only on the name and the field, not on any listing.
    EXPECT_EQ(cmdproc::NameNote(row.name, ScannerField), row.note);
    EXPECT_EQ(Joined(cmdproc::NamingAdvice("other:0", {DeviceListing::Outcome::Listed, {{row.name, "a scanner"}}},
                                           ScannerField)),
              row.advice);
  }
}

// Two listed devices of different kinds: a failed name that one of them starts with gets that
// device's advice alone, with the reason it was cut, and a failed name that starts none gets each
// kind's advice once.
TEST(DeviceNamingTest, TheNameMeantIsFoundByItsStart) {
  const DeviceListing listing{DeviceListing::Outcome::Listed,
                              {{"epson2:libusb:001:004", "Epson"}, {"airscan:e0:Office MFP 4100", "eSCL"}}};
  const struct {
    const char* rule;
    const char* failed;
    std::string advice;
  } rows[] = {
      {"cut by the field: that device's way alone", "epson2:libusb:001:00",
       "\"epson2:libusb:001:00\" is the start of the device \"epson2:libusb:001:004\": the Scanner field keeps 20 "
       "characters.\n" + UsbName + Alias},
      {"cut at its first blank by the scan line", "airscan:e0:Office",
       "\"airscan:e0:Office\" is the start of the device \"airscan:e0:Office MFP 4100\": the scan line ends a name at "
       "its first blank.\n" + NoAlias + AirscanName},
      {"the start of none: the way of each kind listed, once", "test:9", UsbName + Alias + NoAlias + AirscanName},
  };
  // SCOPED_TRACE labels a failure with the row's rule.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rule);
    EXPECT_EQ(Joined(cmdproc::NamingAdvice(row.failed, listing, ScannerField)), row.advice);
  }
}

// With nothing listed, only the failed name speaks: "net:office:genesys:l" and
// "epson2:libusb:001:00" are each exactly 20 characters, so the field may have cut them, and
// "test:9" is short, so it gets nothing.
TEST(DeviceNamingTest, ANameTheFieldCutIsStillLongWhenNothingListedExplainsIt) {
  const DeviceListing none{DeviceListing::Outcome::Listed, {}};
  EXPECT_EQ(Joined(cmdproc::NamingAdvice("net:office:genesys:l", none, ScannerField)), Alias);
  // The USB advice quotes the cut failed name here, since no listed device gives the whole one.
  EXPECT_EQ(Joined(cmdproc::NamingAdvice("epson2:libusb:001:00", none, ScannerField)),
            "Type \"epson2\" as the Scanner: the backend's bare name opens its first device, and finds it again when "
            "it is plugged in anew, which changes the numbers in \"epson2:libusb:001:00\".\n" + Alias);
  EXPECT_EQ(Joined(cmdproc::NamingAdvice("test:9", none, ScannerField)), "");
}

// The blank in "a b" makes this a bare-name case, whose backend part holds ESC and BEL; the advice
// must show them as ^[ and ^G, so no raw escape byte reaches the terminal.
TEST(DeviceNamingTest, NamesFromSaneCannotSteerTheTerminal) {
  const std::string text = Joined(cmdproc::NamingAdvice(
      "x", {DeviceListing::Outcome::Listed, {{"bad\x1b]0;t\x07:a b", "d"}}}, ScannerField));
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_NE(text.find("Type \"bad^[]0;t^G\" as the Scanner"), std::string::npos) << text;
}

}  // namespace
