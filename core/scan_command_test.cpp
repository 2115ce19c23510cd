/*
 * Checks the scanimage line against the header's worked example, then one rule at a time: the mode
 * word for each index, the speed test in byte order, start values written verbatim, output names
 * left unquoted, the cut at 255 characters, and the format option taken from the output name's
 * extension, which also counts towards the 255.
 */
#include "core/scan_command.h"

#include <gtest/gtest.h>

#include "text/text.h"

namespace morvid {
namespace {

// Later tests reuse everything before this line's output name as the fixed part of a line, so its
// length sets how much room an output name has.
constexpr std::string_view WorkedExample =
    "scanimage -d test:0 --mode gray -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM";

// Resolution 300, height start 20 and the ends 215 and 296 stay fixed, so the height is always 296
// - 20 = 276 and the width is 215 minus the start given.
ScanCommandText Build(std::string_view speed, std::string_view widthStart = "10", int mode = 1,
                      std::string_view output = "C:\\SCANS\\PAGE1.PNM", std::string_view name = "test:0") {
  // The mode word is written back here, but the callers of Build read only the returned text.
  CountedString<8> mode_word;
  return BuildScanCommand(name, speed, "300", widthStart, "20", "215", "296", mode, output, mode_word);
}

TEST(BuildScanCommand, WorkedExample) {
  CountedString<8> ScanMode;
  const ScanCommandText command =
      BuildScanCommand("test:0", "0", "300", "10", "20", "215", "296", 1, "C:\\SCANS\\PAGE1.PNM", ScanMode);
  EXPECT_EQ(command.text, WorkedExample);
  EXPECT_FALSE(command.tooLong);
  EXPECT_EQ(ScanMode.View(), "gray");
}

TEST(BuildScanCommand, ModeIndexPicksTheModeWord) {
  const std::string_view words[] = {"color", "gray", "lineart"};
  for (int index = 0; index < 3; ++index) {
    CountedString<8> ScanMode;
    const auto command = BuildScanCommand("d", "0", "300", "0", "0", "1", "1", index, "f", ScanMode);
    EXPECT_EQ(ScanMode.View(), words[index]);
    // The blank behind the word makes the match end exactly where the mode word ends.
    EXPECT_NE(command.text.find(std::string(" --mode ") + std::string(words[index]) + " "), std::string::npos);
  }
}

TEST(BuildScanCommand, SpeedOptionOnlyAboveZeroInByteOrder) {
  struct Row {
    std::string_view speed;
    bool written;
  };
  // "00" is written because it sorts after "0" byte by byte, although it reads as zero; "+", "."
  // and " " all sort below "0".
  const Row rows[] = {
      {"", false}, {"0", false}, {"1", true}, {"05", true}, {"00", true},
      {"+", false},  // "+" sorts below "0"
      {".", false}, {" ", false}, {"9", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.speed);
    const std::string text = Build(row.speed).text;
    // With the default device the speed option stands between the mode and the left edge, so the
    // search covers that whole span.
    const std::string option = " --mode gray --speed " + std::string(row.speed) + " -l ";
    EXPECT_EQ(text.find(option) != std::string::npos, row.written) << text;
    if (!row.written) {
      // A speed that is not written must leave no speed option anywhere in the line.
      EXPECT_EQ(text.find("--speed"), std::string::npos) << text;
    }
  }
}

TEST(BuildScanCommand, StartValuesVerbatimAndWidthAsPlainDifference) {
  // "+5" goes behind -l as typed, while the width is read as a number: 215 - 5 = 210.
  const std::string text = Build("0", "+5").text;
  EXPECT_NE(text.find(" -l +5 -t 20 -x 210 -y 276 "), std::string::npos) << text;
  const std::string zeros = Build("0", "0").text;
  EXPECT_NE(zeros.find(" -x 215 "), std::string::npos) << zeros;
}

TEST(BuildScanCommand, OutputNameWithBlanksIsWrittenUnquoted) {
  // The output name follows "> " with its blanks as they are, without quotes.
  const std::string text = Build("0", "10", 1, "C:\\My Scans\\page one.pnm").text;
  EXPECT_TRUE(text.ends_with(" > C:\\My Scans\\page one.pnm")) << text;
}

TEST(BuildScanCommand, LongerThan255IsCutAndReported) {
  // room is how many output characters make the line exactly 255 long.
  const std::string fixedPart(WorkedExample.substr(0, WorkedExample.size() - std::string_view("C:\\SCANS\\PAGE1.PNM").size()));
  const std::size_t room = ShortStringLimit - fixedPart.size();

  const ScanCommandText fits = Build("0", "10", 1, std::string(room, 'f'));
  EXPECT_EQ(fits.text.size(), 255u);
  EXPECT_FALSE(fits.tooLong);

  // One more character still gives a 255-character text, now cut, and tooLong reports it.
  const ScanCommandText over = Build("0", "10", 1, std::string(room + 1, 'f'));
  EXPECT_EQ(over.text.size(), 255u);
  EXPECT_TRUE(over.tooLong);
}

TEST(BuildScanCommand, TheOutputNamesExtensionAsksForItsFormat) {
  constexpr std::string_view Options = "scanimage -d test:0 --mode gray -l 10 -t 20 -x 205 -y 276 --resolution 300";
  struct Row {
    std::string_view output;
    std::string_view format;  // what stands between the options and the redirection
  };
  // Extensions match in any letter case; an unknown extension, no extension, or a dot that stands
  // only in a directory name adds no option.
  const Row rows[] = {
      {"C:\\SCANS\\PAGE1.PNM", ""},
      {"C:\\SCANS\\PAGE1.TIF", " --format=tiff"},
      {"C:\\SCANS\\page1.tiff", " --format=tiff"},
      {"C:\\SCANS\\page1.png", " --format=png"},
      {"C:\\SCANS\\page1.Jpg", " --format=jpeg"},
      {"C:\\SCANS\\page1.jpeg", " --format=jpeg"},
      {"C:\\SCANS\\page1.PDF", " --format=pdf"},
      {"C:\\My Scans\\page one.png", " --format=png"},
      {"C:\\SCANS\\page1.txt", ""},
      {"C:\\SCANS\\page1", ""},
      {"C:\\SCANS.PNG\\page1", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.output);
    EXPECT_EQ(Build("0", "10", 1, row.output).text, Join({Options, row.format, " > ", row.output}));
  }
}

TEST(BuildScanCommand, TheFormatOptionCountsTowards255) {
  constexpr std::string_view Before =
      "scanimage -d test:0 --mode gray -l 10 -t 20 -x 205 -y 276 --resolution 300 --format=png > ";
  // The format option stands before "> ", so it takes room from the output name.
  const std::size_t room = ShortStringLimit - Before.size();

  // room - 4 letters plus ".png" make exactly room characters, so the line is 255 long and nothing
  // is cut.
  const ScanCommandText fits = Build("0", "10", 1, std::string(room - 4, 'f') + ".png");
  EXPECT_EQ(fits.text.size(), 255u);
  EXPECT_TRUE(fits.text.starts_with(Before)) << fits.text;
  EXPECT_FALSE(fits.tooLong);

  // One letter more pushes the final "g" past 255, and the cut text ends in "f.pn".
  const ScanCommandText over = Build("0", "10", 1, std::string(room - 3, 'f') + ".png");
  EXPECT_EQ(over.text.size(), 255u);
  EXPECT_TRUE(over.text.ends_with("f.pn")) << over.text;
  EXPECT_TRUE(over.tooLong);
}

TEST(BuildScanCommand, AreaThatIsNoNumberThrows) {
  CountedString<8> ScanMode;
  // "1.5" is not a whole number, so reading the width start for the width difference throws
  // ConversionError.
  EXPECT_THROW((void)BuildScanCommand("d", "0", "300", "1.5", "0", "215", "296", 0, "f", ScanMode), ConversionError);
}

}  // namespace
}  // namespace morvid
