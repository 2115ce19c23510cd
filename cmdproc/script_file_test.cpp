/*
 * Checks ScriptLines on a table of texts. Either line ending is removed, and a last line without
 * one still counts. A final LF adds no empty line. A lone CR fails with the number of its line and
 * returns no lines.
 */
#include "cmdproc/script_file.h"

#include <gtest/gtest.h>

namespace {

TEST(ScriptLines, LinesEndInCrLfOrLfAndALoneCrIsRefused) {
  struct Row {
    const char* rule;
    const char* text;
    std::vector<std::string> lines;
    std::string failure;
  };
  const Row rows[] = {
      {"CR LF", "SET A=1\r\nCD x\r\n", {"SET A=1", "CD x"}, ""},
      {"LF", "SET A=1\nCD x\n", {"SET A=1", "CD x"}, ""},
      {"the last line without an end", "SET A=1\r\nCD x", {"SET A=1", "CD x"}, ""},
      {"empty lines count", "\r\n\nCD x\r\n", {"", "", "CD x"}, ""},
      {"CR alone ends no line",
       "SET A=1\rCD x\r",
       {},
       "line 1 holds a CR that does not end it (lines end in CR LF or LF)"},
      {"CR inside a later line",
       "a\r\nb\rc\r\n",
       {},
       "line 2 holds a CR that does not end it (lines end in CR LF or LF)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    const cmdproc::SplitScript script = cmdproc::ScriptLines(row.text);
    EXPECT_EQ(script.lines, row.lines);
    EXPECT_EQ(script.failure, row.failure);
  }
}

}  // namespace
