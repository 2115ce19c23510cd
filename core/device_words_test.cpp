/*
 * Tests ChooseDeviceWords and MeaningOf against real `scanimage -A` listings. The Scan helper
 * reads a listing with ReadDeviceOptions, chooses the words and, unless refused, builds the full
 * line with BuildScanCommand, so each row checks the text the user would run. Each TEST is a table
 * of rows whose rule string labels failures through SCOPED_TRACE. Outside the rows, every call
 * uses the worked area, resolution 300 and one output path, so a row differs from the worked
 * example only in what it names.
 */
#include "core/device_words.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/device_options.h"
#include "core/mode_meanings.h"
#include "core/scan_command.h"

// Real `scanimage -A` listings, with their sources, in device_options_test.cpp.
namespace morvid::listings {
// These are only declarations, so this test links only when device_options_test.cpp, which defines
// them, is built into the same binary.
extern const std::string_view TestBackend, AirscanColourGrey, AirscanHalftone, Hpaio, Pixma, Fujitsu, Brscan4,
    Brscan4FastColourOnly, Epkowa, Avision, MustekPp, Utsushi, MustekUsb2, Canon630u, Dell1600n, Epjitsu, EpsonSpeedSwitch;
}  // namespace morvid::listings

namespace morvid {
namespace {

// A brscan2 model's modes as Brother's older backends print them, with no
// grey but the dithered one; its other lines as brscan4's.
constexpr std::string_view DitheredGreyOnly = R"(    --mode Gray[Error Diffusion]|24bit Color [24bit Color]
    --resolution 100|150|200|300dpi [200]
    -l 0..215.9mm (in steps of 0.0999908) [0]
    -t 0..355.6mm (in steps of 0.0999908) [0]
    -x 0..215.9mm (in steps of 0.0999908) [215.88]
    -y 0..355.6mm (in steps of 0.0999908) [355.567]
)";

// The window's mode indices as int, in the order of ModeMeanings and DeviceScan::modeIndex; the
// MeaningOf rows also use them as a ModeFit's std::size_t index.
constexpr int Colour = 0;
constexpr int Grey = 1;
constexpr int LineArt = 2;

// The worked example's area: 10 20 to 215 296, written -l 10 -t 20 -x 205 -y 276.
constexpr std::array<int, 4> WorkedArea = {10, 20, 215, 296};

// Every field has a default, so the designated initialiser in Scan can leave `line` out and fill
// it only when the choice is not refused.
struct Outcome {
  std::string line = {};  // empty when refused
  std::optional<std::string> refusal = std::nullopt;
  std::vector<std::string> notices = {};
};

// What the user meets when scanning with `listing`'s device: the error box,
// or the information boxes and the scan line.
Outcome Scan(std::string_view listing, std::string_view name, int mode, std::string_view speed = "0",
             std::array<int, 4> area = WorkedArea) {
  // Resolution is fixed at "300" and the area array is spread as start and end edges; ScannerName
  // views `name`, which outlives the call.
  const DeviceChoice choice = ChooseDeviceWords(ReadDeviceOptions(listing), {.ScannerName = name,
                                                                             .modeIndex = mode,
                                                                             .ScannerSpeed = speed,
                                                                             .Resolution = "300",
                                                                             .WidthStart = area[0],
                                                                             .HeightStart = area[1],
                                                                             .WidthEnd = area[2],
                                                                             .HeightEnd = area[3]});
  // Refusal and notices are copied before any line is built, so a refused outcome keeps `line`
  // empty, which the refusal test checks.
  Outcome outcome{.refusal = choice.refusal, .notices = choice.notices};
  // A refused choice never reaches BuildScanCommand: no line is built from the words of a mode
  // that does not fit.
  if (choice.refusal) return outcome;
  // Passed to BuildScanCommand beside choice.words; the tests never read it back.
  CountedString<8> ScanMode;
  // The area goes in as start and end numbers, yet the expected lines hold widths: for the worked
  // area -x is 215 - 10 = 205 and -y is 296 - 20 = 276. Only the command's text is kept.
  outcome.line = BuildScanCommand(name, speed, "300", std::to_string(area[0]), std::to_string(area[1]),
                                  std::to_string(area[2]), std::to_string(area[3]), mode, "C:\\SCANS\\PAGE1.PNM",
                                  ScanMode, choice.words)
                     .text;
  return outcome;
}

// Each row must scan without refusal and give an exact line and notice list. test:0, s1500 and
// bearpaw also get an area notice, because the worked area's far corner at 215 x 296 lies past
// their platens while the line still carries the area as entered.
TEST(ChooseDeviceWords, RealDevicesInEachModeOfTheWindow) {
  // test:0's ranges stop at 200 x 200 mm, so both 215 and 296 pass them.
  const std::string testArea =
      "Scan area reaches past what scanner test:0 can scan, 200 x 200 mm at most - the image will be cut there";
  // s1500's width of 215.872 takes the worked 215, but its height of 279.364 does not take 296, so
  // the notice is told.
  const std::string s1500Area =
      "Scan area reaches past what scanner s1500 can scan, 215.872 x 279.364 mm at most - the image will be cut "
      "there";
  // A worked area taller and wider than mustek_usb2's platen.
  const std::string bearpawArea =
      "Scan area reaches past what scanner bearpaw can scan, 210.82 x 294.64 mm at most - the image will be cut there";
  // `notices` defaults to empty, so rows whose area fits the platen leave it out.
  struct Row {
    const char* rule;
    std::string_view listing;
    std::string_view name;
    int mode;
    std::string_view line;
    std::vector<std::string> notices = {};
  };
  // The window's lowercase word is kept wherever the device lists it in any case, as test:0's
  // "Color" gives "color". Otherwise the device's own spelling of that meaning is written and
  // quoted when it holds a blank, as brscan4's "24bit Color" is.
  const Row rows[] = {
      {"test:0 lists Color: the window's word, the line as it always was", listings::TestBackend, "test:0", Colour,
       "scanimage -d test:0 --mode color -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM",
       {testArea}},
      {"test:0 lists Gray: the worked example byte for byte", listings::TestBackend, "test:0", Grey,
       "scanimage -d test:0 --mode gray -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM",
       {testArea}},
      {"test:0 has no one-bit mode but takes depth 1: grey at one bit", listings::TestBackend, "test:0", LineArt,
       "scanimage -d test:0 --mode gray --depth 1 -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM",
       {testArea}},
      {"brscan4 colour is 24bit Color, quoted, never the fast one", listings::Brscan4, "brother4:net1;dev0", Colour,
       "scanimage -d brother4:net1;dev0 --mode \"24bit Color\" -l 10 -t 20 -x 205 -y 276 --resolution 300 > "
       "C:\\SCANS\\PAGE1.PNM"},
      {"brscan4 grey is True Gray, not the error-diffused one listed first", listings::Brscan4, "brother4:net1;dev0",
       Grey,
       "scanimage -d brother4:net1;dev0 --mode \"True Gray\" -l 10 -t 20 -x 205 -y 276 --resolution 300 > "
       "C:\\SCANS\\PAGE1.PNM"},
      {"brscan4 line art is Black & White, quoted", listings::Brscan4, "brother4:net1;dev0", LineArt,
       "scanimage -d brother4:net1;dev0 --mode \"Black & White\" -l 10 -t 20 -x 205 -y 276 --resolution 300 > "
       "C:\\SCANS\\PAGE1.PNM"},
      {"airscan Color in the window's spelling", listings::AirscanColourGrey, "mx470", Colour,
       "scanimage -d mx470 --mode color -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM"},
      {"airscan Gray in the window's spelling", listings::AirscanColourGrey, "mx470", Grey,
       "scanimage -d mx470 --mode gray -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM"},
      {"airscan's one-bit mode is its Halftone", listings::AirscanHalftone, "et4750", LineArt,
       "scanimage -d et4750 --mode Halftone -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM"},
      {"hpaio lists all three: lineart as the window writes it", listings::Hpaio, "officejet", LineArt,
       "scanimage -d officejet --mode lineart -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM"},
      {"hpaio grey", listings::Hpaio, "officejet", Grey,
       "scanimage -d officejet --mode gray -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM"},
      {"pixma behind auto| lists Lineart", listings::Pixma, "pixma", LineArt,
       "scanimage -d pixma --mode lineart -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM"},
      {"fujitsu: Lineart before its Halftone; the worked area is taller than the S1500", listings::Fujitsu, "s1500",
       LineArt,
       "scanimage -d s1500 --mode lineart -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM",
       {s1500Area}},
      {"epkowa line art is Binary; its depths hold no 1", listings::Epkowa, "v600", LineArt,
       "scanimage -d v600 --mode Binary -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM"},
      {"epkowa colour", listings::Epkowa, "v600", Colour,
       "scanimage -d v600 --mode color -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM"},
      {"avision lists Lineart besides Dithered", listings::Avision, "hp8250", LineArt,
       "scanimage -d hp8250 --mode lineart -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM"},
      {"a brscan4 without plain colour still has True Gray", listings::Brscan4FastColourOnly, "brother4", Grey,
       "scanimage -d brother4 --mode \"True Gray\" -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM"},
      {"a fast colour, where it is the only colour, is its colour", listings::Brscan4FastColourOnly, "brother4",
       Colour,
       "scanimage -d brother4 --mode \"24bit Color[Fast]\" -l 10 -t 20 -x 205 -y 276 --resolution 300 > "
       "C:\\SCANS\\PAGE1.PNM"},
      {"a dithered grey, where it is the only grey", DitheredGreyOnly, "brother2", Grey,
       "scanimage -d brother2 --mode \"Gray[Error Diffusion]\" -l 10 -t 20 -x 205 -y 276 --resolution 300 > "
       "C:\\SCANS\\PAGE1.PNM"},
      {"utsushi's one-bit mode is Monochrome", listings::Utsushi, "ds", LineArt,
       "scanimage -d ds --mode Monochrome -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM"},
      {"utsushi's grey is Grayscale", listings::Utsushi, "ds", Grey,
       "scanimage -d ds --mode Grayscale -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM"},
      {"mustek_usb2's colour is its 24-bit one, not the 48", listings::MustekUsb2, "bearpaw", Colour,
       "scanimage -d bearpaw --mode Color24 -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM",
       {bearpawArea}},
      {"mustek_usb2's grey is its 8-bit one, not the 16", listings::MustekUsb2, "bearpaw", Grey,
       "scanimage -d bearpaw --mode Gray8 -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM",
       {bearpawArea}},
      {"mustek_usb2 lists Lineart", listings::MustekUsb2, "bearpaw", LineArt,
       "scanimage -d bearpaw --mode lineart -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM",
       {bearpawArea}},
      {"avision: Gray before 16bit Gray", listings::Avision, "hp8250", Grey,
       "scanimage -d hp8250 --mode gray -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM"},
  };
  // One TEST runs every row, so SCOPED_TRACE tags each failure with the row's rule.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    const Outcome outcome = Scan(row.listing, row.name, row.mode);
    EXPECT_EQ(outcome.refusal, std::nullopt);
    EXPECT_EQ(outcome.line, row.line);
    EXPECT_EQ(outcome.notices, row.notices);
  }
}

// Each row must give the exact refusal text, no line and no notices. The one-line listings here
// lack area and resolution options, which the dell rows show are otherwise told, so a refusal
// comes with no other notices.
TEST(ChooseDeviceWords, RefusesWhatNoModeOfTheDeviceMeans) {
  struct Row {
    const char* rule;
    std::string_view listing;
    std::string_view name;
    int mode;
    std::string_view refusal;
  };
  // The mvalias row lists only Gray, but its depth 1 makes grey at one bit count as line art, so a
  // Colour scan is refused with "choose Grey or LineArt".
  const Row rows[] = {
      {"airscan without Halftone and without a depth option has no line art", listings::AirscanColourGrey, "mx470",
       LineArt, "Scanner mx470 offers the modes Color, Gray - choose Colour or Grey"},
      {"a dithered grey is no line art", DitheredGreyOnly, "brother2", LineArt,
       "Scanner brother2 offers the modes Gray[Error Diffusion], 24bit Color - choose Colour or Grey"},
      {"canon630u has no mode: Grey is refused, and says why", listings::Canon630u, "canon630u", Grey,
       "Scanner canon630u has no mode setting: it scans in its one mode, whatever is chosen - choose Colour to scan "
       "with it"},
      {"nor can it give LineArt", listings::Canon630u, "canon630u", LineArt,
       "Scanner canon630u has no mode setting: it scans in its one mode, whatever is chosen - choose Colour to scan "
       "with it"},
      {"no mode of any meaning", "    --mode Infrared|Thermal [Infrared]", "odd", Colour,
       "Scanner odd offers the modes Infrared, Thermal - none of them is Colour, Grey or LineArt"},
      {"grey at depth 1 counts among the choices", "    --mode Gray [Gray]\n    --depth 1|8 [8]\n", "mvalias", Colour,
       "Scanner mvalias offers the modes Gray - choose Grey or LineArt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    const Outcome outcome = Scan(row.listing, row.name, row.mode);
    // row.refusal is wrapped as optional<std::string> so that EXPECT_EQ compares values of the
    // same type.
    EXPECT_EQ(outcome.refusal, std::optional<std::string>(row.refusal));
    EXPECT_EQ(outcome.line, "");
    EXPECT_TRUE(outcome.notices.empty());
  }
}

// Speed is written only in the form the device's speed option takes: a number inside its range,
// one of its words, or --speed=yes for a switch. Any other value is dropped and told. Speed 0 is
// neither written nor told. On epkowa, Speed 1 turns the switch on without a notice, while epson's
// Speed 2 draws one.
TEST(ChooseDeviceWords, SpeedOnlyWhereTheDeviceTakesIt) {
  struct Row {
    const char* rule;
    std::string_view listing;
    std::string_view name;
    std::string_view speed;
    std::string_view line;
    std::vector<std::string> notices;
  };
  // Needed again for the last row, where test:0's speed notice comes before its area notice.
  const std::string testArea =
      "Scan area reaches past what scanner test:0 can scan, 200 x 200 mm at most - the image will be cut there";
  const Row rows[] = {
      {"a number inside avision's 0..4", listings::Avision, "hp8250", "2",
       "scanimage -d hp8250 --mode color --speed 2 -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM",
       {}},
      {"a number past avision's 0..4", listings::Avision, "hp8250", "5",
       "scanimage -d hp8250 --mode color -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM",
       {"Scanner hp8250 offers the speeds 0..4 - Speed 5 is not used"}},
      {"a speed of 0 is never written and never told", listings::Avision, "hp8250", "0",
       "scanimage -d hp8250 --mode color -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM", {}},
      {"mustek_pp's own word", listings::MustekPp, "mustek", "Normal",
       "scanimage -d mustek --mode color --speed Normal -l 10 -t 20 -x 205 -y 276 --resolution 300 > "
       "C:\\SCANS\\PAGE1.PNM",
       {}},
      {"a number where mustek_pp takes words", listings::MustekPp, "mustek", "3",
       "scanimage -d mustek --mode color -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM",
       {"Scanner mustek offers the speeds Slowest, Slower, Normal, Faster, Fastest - Speed 3 is not used"}},
      {"epkowa's speed is a switch: Speed 1 turns it on", listings::Epkowa, "v600", "1",
       "scanimage -d v600 --mode color --speed=yes -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM",
       {}},
      {"epson's switch: any other speed turns it on too, and says so", listings::EpsonSpeedSwitch, "epson", "2",
       "scanimage -d epson --mode color --speed=yes -l 10 -t 20 -x 205 -y 276 --resolution 300 > "
       "C:\\SCANS\\PAGE1.PNM",
       {"Scanner epson has a speed switch, on or off: Speed 2 turns it on, as any Speed but 0 does"}},
      {"Speed 0 leaves the switch alone", listings::EpsonSpeedSwitch, "epson", "0",
       "scanimage -d epson --mode color -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM", {}},
      {"no speed option: told before the area", listings::TestBackend, "test:0", "2",
       "scanimage -d test:0 --mode color -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM",
       {"Scanner test:0 has no speed setting - Speed 2 is not used (set Speed to 0 to leave this note out)", testArea}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    // Every row scans in Colour with the worked area, so only the speed and the device vary.
    const Outcome outcome = Scan(row.listing, row.name, Colour, row.speed);
    EXPECT_EQ(outcome.line, row.line);
    EXPECT_EQ(outcome.notices, row.notices);
  }
}

// Each row draws at most one area notice, naming the device's largest width and height. Letter as
// 216 x 279 on s1500's 215.872 x 279.364 draws none. avision's 216 x 355 prints with no decimals.
TEST(ChooseDeviceWords, AreaPastThePlatenIsToldWithTheLargest) {
  struct Row {
    const char* rule;
    std::string_view listing;
    std::string_view name;
    std::array<int, 4> area;
    std::optional<std::string> notice;
  };
  const Row rows[] = {
      {"A4 on hpaio's 215.9 x 297.011", listings::Hpaio, "officejet", {0, 0, 210, 297}, std::nullopt},
      {"Letter in whole millimetres on a platen a fraction smaller", listings::Fujitsu, "s1500", {0, 0, 216, 279},
       std::nullopt},
      {"Legal on hpaio", listings::Hpaio, "officejet", {0, 0, 216, 356},
       "Scan area reaches past what scanner officejet can scan, 215.9 x 297.011 mm at most - the image will be cut "
       "there"},
      {"Legal on pixma, whose ranges stand behind auto|", listings::Pixma, "pixma", {0, 0, 216, 356},
       "Scan area reaches past what scanner pixma can scan, 216.069 x 297.011 mm at most - the image will be cut "
       "there"},
      {"a window wider than brscan4's", listings::Brscan4, "brother4:net1;dev0", {0, 0, 217, 297},
       "Scan area reaches past what scanner brother4:net1;dev0 can scan, 215.9 x 355.6 mm at most - the image will be "
       "cut there"},
      {"a window past avision's", listings::Avision, "hp8250", {0, 0, 999, 999},
       "Scan area reaches past what scanner hp8250 can scan, 216 x 355 mm at most - the image will be cut there"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    const Outcome outcome = Scan(row.listing, row.name, Colour, "0", row.area);
    // The optional row notice becomes a one-element vector or an empty one, matching the notices
    // list.
    EXPECT_EQ(outcome.notices, row.notice ? std::vector{*row.notice} : std::vector<std::string>{});
    // The scan goes ahead with the area as entered.
    EXPECT_NE(outcome.line.find(" -l " + std::to_string(row.area[0]) + " -t " + std::to_string(row.area[1]) +
                                " -x " + std::to_string(row.area[2] - row.area[0]) + " -y " +
                                std::to_string(row.area[3] - row.area[1]) + " "),
              std::string::npos)
        << outcome.line;
  }
}

// MeaningOf's rank on real backend words, traced through mode_meanings.cpp. "24bit Color[Fast]"
// reads its 24 bits before the bracket, so it is qualified but not deep. "Gray[Error Diffusion]"
// is grey by its plain part and dithered by its bracket. "BWColor" is colour, because "bw" is
// followed by a letter and is no word of its own. "Color Dropout" has no meaning.
TEST(MeaningOf, WordsBackendsUseAndTheirRank) {
  // Plain is the least rank; Deep marks only a depth other than 24-bit colour, 8-bit grey or
  // one-bit line art.
  constexpr ModeRank Plain{};
  constexpr ModeRank Deep{.deep = true};
  struct Row {
    std::string_view word;
    std::optional<ModeFit> fit;
  };
  const Row rows[] = {
      {"RGB", ModeFit{Colour, Plain}},
      {"24bit Color", ModeFit{Colour, Plain}},
      {"Color48", ModeFit{Colour, Deep}},
      {"16bit Color", ModeFit{Colour, Deep}},
      {"24bit Color[Fast]", ModeFit{Colour, {.qualified = true}}},
      {"Grayscale", ModeFit{Grey, Plain}},
      {"Gray16", ModeFit{Grey, Deep}},
      {"Gray[Error Diffusion]", ModeFit{Grey, {.qualified = true, .dithered = true}}},
      {"Black and White", ModeFit{LineArt, Plain}},
      {"BW", ModeFit{LineArt, Plain}},
      {"Halftone", ModeFit{LineArt, {.dithered = true}}},
      {"Dithered", ModeFit{LineArt, {.dithered = true}}},
      {"Color Dropout", std::nullopt},
      {"Infrared", std::nullopt},
      {"BWColor", ModeFit{Colour, Plain}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    // ModeFit's defaulted == lets two optional fits compare as values, and nullopt compares equal
    // only to nullopt.
    EXPECT_EQ(MeaningOf(row.word), row.fit);
  }
}

// A device without mode, area or resolution options has them left out of the line. Each value
// entered for a missing option is told, except an edge at 0, which the device's own default start
// loses nothing to.
TEST(ChooseDeviceWords, OptionsTheDeviceLacksAreLeftOutAndTheUnusedValuesTold) {
  // The shared start of dell's area notice; each row ends it with the edges and sizes it cannot
  // use, listed left edge, top edge, width, height.
  const std::string deviceArea = "Scanner dell has no setting for the scan area's ";
  struct Row {
    const char* rule;
    std::string_view listing;
    std::string_view name;
    int mode;
    std::array<int, 4> area;
    std::string_view line;
    std::vector<std::string> notices;
  };
  // The area notice comes before the resolution notice. With the worked area both edges are named,
  // but with edges at 0 only width and height are. epjitsu writes its top edge alone and tells the
  // rest.
  const Row rows[] = {
      {"canon630u has no mode: Colour scans as it scans, without a word", listings::Canon630u, "canon630u", Colour,
       WorkedArea, "scanimage -d canon630u -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM", {}},
      {"dell1600n_net has no options: the line names the device and the file", listings::Dell1600n, "dell", Colour,
       WorkedArea, "scanimage -d dell > C:\\SCANS\\PAGE1.PNM",
       {deviceArea + "left edge, top edge, width and height - those Scan Size values are not used",
        "Scanner dell has no resolution setting - Resolution 300 is not used"}},
      {"edges at 0 lose nothing", listings::Dell1600n, "dell", Colour, {0, 0, 215, 296},
       "scanimage -d dell > C:\\SCANS\\PAGE1.PNM",
       {deviceArea + "width and height - those Scan Size values are not used",
        "Scanner dell has no resolution setting - Resolution 300 is not used"}},
      {"epjitsu takes a top edge alone", listings::Epjitsu, "ix500", Grey, WorkedArea,
       "scanimage -d ix500 --mode gray -t 20 --resolution 300 > C:\\SCANS\\PAGE1.PNM",
       {"Scanner ix500 has no setting for the scan area's left edge, width and height - those Scan Size values are "
        "not used"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    // Speed "0" keeps speed notices out, so only the missing options' notices remain.
    const Outcome outcome = Scan(row.listing, row.name, row.mode, "0", row.area);
    EXPECT_EQ(outcome.refusal, std::nullopt);
    EXPECT_EQ(outcome.line, row.line);
    EXPECT_EQ(outcome.notices, row.notices);
  }
}

}  // namespace
}  // namespace morvid
