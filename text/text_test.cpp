#include "text/text.h"

#include <gtest/gtest.h>

#include <optional>

namespace morvid {
namespace {

TEST(TextToInteger, ReadsWholeNumbersAndRejectsTheRest) {
  struct Row {
    std::string_view text;
    std::optional<std::int32_t> value;  // nothing: not a legal integer
  };
  const Row rows[] = {
      {" 12 ", 12},
      {"+7", 7},
      {"-7", -7},
      {"007", 7},
      {"", 0},                 // empty reads as 0; callers test for it first
      {"   ", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},   // one past the 32-bit maximum
      {"-2147483649", std::nullopt},
      {"-", std::nullopt},            // a sign without digits
      {"+", std::nullopt},
      {"1.5", std::nullopt},          // a point
      {"12a", std::nullopt},          // a letter
      {"1 2", std::nullopt},          // a blank inside
      {"+-1", std::nullopt},          // two signs
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    if (row.value) {
      EXPECT_EQ(TextToInteger(row.text), *row.value);
    } else {
      EXPECT_THROW((void)TextToInteger(row.text), ConversionError);
    }
  }
}

TEST(TextToInteger, ErrorNamesTheTextAndWhereItWasAskedFor) {
  try {
    (void)TextToInteger("1.5");
    FAIL() << "no error";
  } catch (const ConversionError& error) {
    EXPECT_STREQ(error.what(), "'1.5' is not a legal integer value");
    EXPECT_NE(error.Place(), nullptr);
  }
}

TEST(IntegerToText, IsPlainDecimal) {
  EXPECT_EQ(IntegerToText(0), "0");
  EXPECT_EQ(IntegerToText(205), "205");
  EXPECT_EQ(IntegerToText(-42), "-42");
}

TEST(PathParts, OnlyColonAndBackslashSeparate) {
  struct Row {
    std::string_view path, directory, name;
  };
  const Row rows[] = {
      {"C:\\SCANS\\PAGE1.PNM", "C:\\SCANS\\", "PAGE1.PNM"},
      {"C:PAGE1.PNM", "C:", "PAGE1.PNM"},
      {"C:", "C:", ""},
      {"C:\\SCANS\\", "C:\\SCANS\\", ""},
      {"page.pnm", "", "page.pnm"},
      {"/home/ann/page.pnm", "", "/home/ann/page.pnm"},  // "/" is no separator
      {"", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(DirectoryPart(row.path), row.directory);
    EXPECT_EQ(NamePart(row.path), row.name);
  }
}

TEST(Copy, CountsFromOneAndStaysInsideTheText) {
  EXPECT_EQ(Copy("C:\\SANE\\", 3, 5), "\\SANE");
  EXPECT_EQ(Copy("abc", 0, 2), "ab");   // starts before 1: starts at 1
  EXPECT_EQ(Copy("abc", 2, 10), "bc");  // runs past the end: stops there
  EXPECT_EQ(Copy("abc", 4, 1), "");     // starts behind the end
  EXPECT_EQ(Copy("abc", 1, 0), "");     // fewer than one character
  EXPECT_EQ(Copy("abc", 1, -3), "");
}

TEST(Comparisons, FollowByteAndLetterRules) {
  EXPECT_TRUE(Contains("C:\\TOOLS\\myscanimage.exe", "scanimage.exe"));
  EXPECT_FALSE(Contains("C:\\SANE\\ScanImage.exe", "scanimage.exe"));  // case exact

  EXPECT_TRUE(EqualsIgnoreCase("PMView.EXE", "pmview.exe"));
  EXPECT_FALSE(EqualsIgnoreCase("pmview.exe ", "pmview.exe"));  // lengths differ
  EXPECT_FALSE(EqualsIgnoreCase("\xC3\x89", "\xC3\xA9"));       // only A-Z fold

  EXPECT_TRUE(IsGreater("1", "0"));
  EXPECT_TRUE(IsGreater("00", "0"));   // equal prefix: the longer ranks later
  EXPECT_FALSE(IsGreater("0", "0"));
  EXPECT_FALSE(IsGreater("", "0"));
  EXPECT_FALSE(IsGreater("+", "0"));
  EXPECT_TRUE(IsGreater("\xC3", "0"));  // bytes compare unsigned
}

TEST(Join, CutsAt255AtACharacterBoundary) {
  const std::string longText(254, 'a');
  EXPECT_EQ(Join({longText, "\xC3\xA9"}).size(), 256u);
  EXPECT_EQ(JoinCut({longText, "\xC3\xA9"}), longText);
  EXPECT_EQ(JoinCut({"File: ", "x", "?"}), "File: x?");
}

}  // namespace
}  // namespace morvid
