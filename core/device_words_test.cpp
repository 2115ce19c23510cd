#include "core/device_words.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/device_options.h"
#include "core/scan_command.h"

// Real `scanimage -A` listings, with their sources, in device_options_test.cpp.
namespace morvid::listings {
extern const std::string_view TestBackend, AirscanColourGrey, AirscanHalftone, Hpaio, Pixma, Fujitsu, Brscan4,
    Brscan4FastColourOnly, Epkowa, Avision, MustekPp;
}  // namespace morvid::listings

namespace morvid {
namespace {

constexpr int Colour = 0;
constexpr int Grey = 1;
constexpr int LineArt = 2;

// The worked example's area: 10 20 to 215 296, written -l 10 -t 20 -x 205 -y 276.
constexpr std::array<int, 4> WorkedArea = {10, 20, 215, 296};

struct Outcome {
  std::string line = {};  // empty when refused
  std::optional<std::string> refusal = std::nullopt;
  std::vector<std::string> notices = {};
};

// What the user meets when scanning with `listing`'s device: the error box,
// or the information boxes and the scan line.
Outcome Scan(std::string_view listing, std::string_view name, int mode, std::string_view speed = "0",
             std::array<int, 4> area = WorkedArea) {
  const DeviceChoice choice = ChooseDeviceWords(ReadDeviceOptions(listing), {.ScannerName = name,
                                                                             .modeIndex = mode,
                                                                             .ScannerSpeed = speed,
                                                                             .WidthStart = area[0],
                                                                             .HeightStart = area[1],
                                                                             .WidthEnd = area[2],
                                                                             .HeightEnd = area[3]});
  Outcome outcome{.refusal = choice.refusal, .notices = choice.notices};
  if (choice.refusal) return outcome;
  CountedString<8> ScanMode;
  outcome.line = BuildScanCommand(name, speed, "300", std::to_string(area[0]), std::to_string(area[1]),
                                  std::to_string(area[2]), std::to_string(area[3]), mode, "C:\\SCANS\\PAGE1.PNM",
                                  ScanMode, choice.words)
                     .text;
  return outcome;
}

TEST(ChooseDeviceWords, RealDevicesInEachModeOfTheWindow) {
  const std::string testArea =
      "Scan area reaches past what scanner test:0 can scan, 200 x 200 mm at most - the image will be cut there";
  const std::string s1500Area =
      "Scan area reaches past what scanner s1500 can scan, 215.872 x 279.364 mm at most - the image will be cut "
      "there";
  struct Row {
    const char* rule;
    std::string_view listing;
    std::string_view name;
    int mode;
    std::string_view line;
    std::vector<std::string> notices = {};
  };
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
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    const Outcome outcome = Scan(row.listing, row.name, row.mode);
    EXPECT_EQ(outcome.refusal, std::nullopt);
    EXPECT_EQ(outcome.line, row.line);
    EXPECT_EQ(outcome.notices, row.notices);
  }
}

TEST(ChooseDeviceWords, RefusesWhatNoModeOfTheDeviceMeans) {
  struct Row {
    const char* rule;
    std::string_view listing;
    std::string_view name;
    int mode;
    std::string_view refusal;
  };
  const Row rows[] = {
      {"airscan without Halftone and without a depth option has no line art", listings::AirscanColourGrey, "mx470",
       LineArt, "Scanner mx470 offers the modes Color, Gray - choose Colour or Grey"},
      {"a fast colour is no colour", listings::Brscan4FastColourOnly, "brother4", Colour,
       "Scanner brother4 offers the modes Black & White, Gray[Error Diffusion], True Gray, 24bit Color[Fast] - "
       "choose Grey or LineArt"},
      {"a dithered grey is no grey", "    --mode Gray[Error Diffusion]|24bit Color [24bit Color]", "brother2", Grey,
       "Scanner brother2 offers the modes Gray[Error Diffusion], 24bit Color - choose Colour"},
      {"no mode of any meaning", "    --mode Infrared|Thermal [Infrared]", "odd", Colour,
       "Scanner odd offers the modes Infrared, Thermal - none of them is Colour, Grey or LineArt"},
      {"grey at depth 1 counts among the choices", "    --mode Gray [Gray]\n    --depth 1|8 [8]\n", "mvalias", Colour,
       "Scanner mvalias offers the modes Gray - choose Grey or LineArt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    const Outcome outcome = Scan(row.listing, row.name, row.mode);
    EXPECT_EQ(outcome.refusal, std::optional<std::string>(row.refusal));
    EXPECT_EQ(outcome.line, "");
    EXPECT_TRUE(outcome.notices.empty());
  }
}

TEST(ChooseDeviceWords, SpeedOnlyWhereTheDeviceTakesIt) {
  struct Row {
    const char* rule;
    std::string_view listing;
    std::string_view name;
    std::string_view speed;
    std::string_view line;
    std::vector<std::string> notices;
  };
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
      {"epkowa's speed is a switch, not a number", listings::Epkowa, "v600", "1",
       "scanimage -d v600 --mode color -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM",
       {"Scanner v600 offers the speeds yes, no - Speed 1 is not used"}},
      {"no speed option: told before the area", listings::TestBackend, "test:0", "2",
       "scanimage -d test:0 --mode color -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM",
       {"Scanner test:0 has no speed setting - Speed 2 is not used (set Speed to 0 to leave this note out)", testArea}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    const Outcome outcome = Scan(row.listing, row.name, Colour, row.speed);
    EXPECT_EQ(outcome.line, row.line);
    EXPECT_EQ(outcome.notices, row.notices);
  }
}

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
      {"a device printing no area", listings::Avision, "hp8250", {0, 0, 999, 999}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    const Outcome outcome = Scan(row.listing, row.name, Colour, "0", row.area);
    EXPECT_EQ(outcome.notices, row.notice ? std::vector{*row.notice} : std::vector<std::string>{});
    // The scan goes ahead with the area as entered.
    EXPECT_NE(outcome.line.find(" -l " + std::to_string(row.area[0]) + " -t " + std::to_string(row.area[1]) +
                                " -x " + std::to_string(row.area[2] - row.area[0]) + " -y " +
                                std::to_string(row.area[3] - row.area[1]) + " "),
              std::string::npos)
        << outcome.line;
  }
}

}  // namespace
}  // namespace morvid
