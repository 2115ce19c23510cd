/*
 * Checks VisibleText on a table of inputs, each row naming its rule. It covers caret forms for C0
 * controls and DEL, escapes for C1 controls, kept UTF-8 and Latin-1 text, and a cut sequence
 * before a control.
 */
#include "cmdproc/visible_text.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_view_literals;

TEST(VisibleText, ControlCharactersAreShownAndPrintableTextIsKept) {
  struct Row {
    const char* rule;
    std::string_view text;
    std::string_view shown;
  };
  // The sv literals keep the embedded NUL that a C string would stop at. "2J" is a separate
  // literal because a \x escape would otherwise take the following hex digit 2 as part of it.
  const Row rows[] = {
      {"escape starts terminal sequences", "a\x1b]0;t\x07z"sv, "a^[]0;t^Gz"sv},
      {"line ends would start a new line", "a\r\nb"sv, "a^M^Jb"sv},
      {"NUL and DEL", "a\0b\x7f"sv, "a^@b^?"sv},
      {"C1 control written in UTF-8 (CSI)",
       "a\xc2\x9b"
       "2J"sv,
       "a\\u009b2J"sv},
      {"stray byte an 8-bit terminal reads as CSI",
       "a\x9b"
       "2J"sv,
       "a\\x9b2J"sv},
      {"UTF-8 letters stay", "C:\\Scans\\\xc3\xa9t\xc3\xa9 \xe2\x82\xac.pnm"sv,
       "C:\\Scans\\\xc3\xa9t\xc3\xa9 \xe2\x82\xac.pnm"sv},
      {"no-break space stays (U+00A0 is no control)", "a\xc2\xa0z"sv, "a\xc2\xa0z"sv},
      {"a Latin-1 letter stays", "caf\xe9"sv, "caf\xe9"sv},
      {"a cut UTF-8 sequence before a control", "\xe2\x82\x1b"sv, "\xe2\\x82^["sv},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    EXPECT_EQ(cmdproc::VisibleText(row.text), row.shown);
  }
}

}  // namespace
