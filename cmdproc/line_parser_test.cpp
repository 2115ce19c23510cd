/*
 * Tests the script-line parser one table at a time: each row holds an input text and the parse it
 * must give, and each row is checked under a trace that names it, so a failure shows which row
 * broke. The rows cover how ParseCommandLine splits, quotes and redirects, how ParseLine tells
 * empty, drive and command lines apart, ParseStart's options, title and detached form, and the SET
 * and invocation readers. Whole results are compared through the structs' defaulted equality.
 */
#include "cmdproc/line_parser.h"

#include <gtest/gtest.h>

namespace {

using cmdproc::CommandLine;
using cmdproc::Redirection;
using cmdproc::RedirectionKind;

// The redirection target keeps its inner blanks but loses those at the line's end. Shell
// characters such as "&" stay plain, so everything after ">" becomes target text. "> out" gives an
// empty program, because operators are checked before the program word is taken.
TEST(ParseCommandLine, SplitsAtBlanksAndTakesTheRedirectionToTheEndOfTheLine) {
  struct Row {
    const char* text;
    CommandLine expected;
  };
  const Row rows[] = {
      {"scanimage -d test:0 --mode gray > C:\\tmp\\dir with blank\\out.pnm  ",
       {"scanimage", {"-d", "test:0", "--mode", "gray"}, Redirection{RedirectionKind::Output, "C:\\tmp\\dir with blank\\out.pnm"}}},
      {"prog >> log", {"prog", {}, Redirection{RedirectionKind::Append, "log"}}},
      {"prog 2> errors", {"prog", {}, Redirection{RedirectionKind::Error, "errors"}}},
      {"prog < in put", {"prog", {}, Redirection{RedirectionKind::Input, "in put"}}},
      {"prog >out", {"prog", {}, Redirection{RedirectionKind::Output, "out"}}},
      // Nothing but the blank and the quote has a meaning of its own.
      {"scanimage > a.pnm & touch pwned", {"scanimage", {}, Redirection{RedirectionKind::Output, "a.pnm & touch pwned"}}},
      {"echo a;b `c` $(d) x|y \"q r\" a>b",
       {"echo", {"a;b", "`c`", "$(d)", "x|y", "q r", "a>b"}, std::nullopt}},
      {"\t prog\targ ", {"prog", {"arg"}, std::nullopt}},
      {"> out", {"", {}, Redirection{RedirectionKind::Output, "out"}}},
  };
  // SCOPED_TRACE adds the row's text to any failure inside the loop, as all rows share one
  // EXPECT_EQ.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(cmdproc::ParseCommandLine(row.text), row.expected);
  }
}

// Inside quotes, blanks and redirection characters are plain and the quotes are dropped. Once a
// redirection starts, though, the rest of the line is its target, quotes and all.
TEST(ParseCommandLine, TakesADoubleQuotedPartOfAnArgumentWholeWithoutItsQuotes) {
  struct Row {
    const char* rule;
    const char* text;
    CommandLine expected;
  };
  // Backslash row traced: `"C:\SCANS\"` opens, takes `C:\SCANS\`, then closes. `a\"b c"` keeps the
  // backslash, opens at the quote and closes at the end, giving `a\b c`.
  const Row rows[] = {
      {"a quoted value with blanks is one argument", "scanimage -d X --mode \"24bit Color\" -l 0",
       {"scanimage", {"-d", "X", "--mode", "24bit Color", "-l", "0"}, std::nullopt}},
      {"quoted parts join what touches them", "prog a\"b c\"d \"e\"\"f\"", {"prog", {"ab cd", "ef"}, std::nullopt}},
      {"two quotes make an empty argument", "prog \"\" x \"\"", {"prog", {"", "x", ""}, std::nullopt}},
      {"blanks and tabs inside quotes are kept", "prog \" a \t b \"", {"prog", {" a \t b "}, std::nullopt}},
      {"a quoted redirection is a plain argument", "prog \"a > b\" \">x\" \"2>y\" \"<z\" \"\">w",
       {"prog", {"a > b", ">x", "2>y", "<z", ">w"}, std::nullopt}},
      {"a redirection after a quoted argument keeps its quotes",
       "scanimage --mode \"Black & White\" > C:\\a b\\\"x\".pnm ",
       {"scanimage", {"--mode", "Black & White"}, Redirection{RedirectionKind::Output, "C:\\a b\\\"x\".pnm"}}},
      {"an open quote runs to the end of the line", "prog x \"a > b  c", {"prog", {"x", "a > b  c"}, std::nullopt}},
      {"the blanks that end the line are no part of an open quote", "prog \"a b \t", {"prog", {"a b"}, std::nullopt}},
      {"an open quote at the end is an empty argument", "prog x \"", {"prog", {"x", ""}, std::nullopt}},
      {"a backslash before a quote is plain", "prog \"C:\\SCANS\\\" next a\\\"b c\"",
       {"prog", {"C:\\SCANS\\", "next", "a\\b c"}, std::nullopt}},
      {"the program word keeps its quotes", "C:\\bin\\it\"s.exe \"a b\"",
       {"C:\\bin\\it\"s.exe", {"a b"}, std::nullopt}},
  };
  for (const Row& row : rows) {
    // Rows are traced by their rule rather than their text, since the rule names the case being
    // checked.
    SCOPED_TRACE(row.rule);
    EXPECT_EQ(cmdproc::ParseCommandLine(row.text), row.expected);
  }
}

// Only kind, word and rest are checked here. The rest keeps its trailing blanks (the START row)
// because ParseLine trims only its left side, after dropping one final CR. "1:" is expected to be
// a command, not a drive.
TEST(ParseLine, TellsEmptyLinesDrivesAndCommands) {
  using Kind = cmdproc::ParsedLine::Kind;
  struct Row {
    const char* line;
    Kind kind;
    const char* word;
    const char* rest;
  };
  const Row rows[] = {
      {"", Kind::Empty, "", ""},
      {" \t\r", Kind::Empty, "", ""},
      {"C:\r", Kind::Drive, "C:", ""},
      {"  d: ", Kind::Drive, "d:", ""},
      {"CD \\SANE\\BIN\r", Kind::Command, "CD", "\\SANE\\BIN"},
      {"CD ", Kind::Command, "CD", ""},
      {"set EMXOPT=-h120", Kind::Command, "set", "EMXOPT=-h120"},
      {"1:", Kind::Command, "1:", ""},
      // START reads its own title and command from the rest, quotes and all.
      {"start /c /b scanimage --mode \"True Gray\" ", Kind::Command, "start", "/c /b scanimage --mode \"True Gray\" "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const cmdproc::ParsedLine parsed = cmdproc::ParseLine(row.line);
    EXPECT_EQ(parsed.kind, row.kind);
    EXPECT_EQ(parsed.word, row.word);
    EXPECT_EQ(parsed.rest, row.rest);
  }
}

// Options are compared without regard to case. "/Fs" is the FS option and does not make the
// command detached; only the later "/F" does. An unknown word such as "/X" ends the options and
// becomes the program. An unclosed quote makes the rest of the line the title, leaving an empty
// command.
TEST(ParseStart, TakesOptionsInAnyCaseAndOrderThenTitleThenCommand) {
  struct Row {
    const char* rest;
    bool detached;
    const char* title;
    CommandLine command;
  };
  const Row rows[] = {
      {"/c /b scanimage -d test:0 > C:\\a b.pnm", false, "",
       {"scanimage", {"-d", "test:0"}, Redirection{RedirectionKind::Output, "C:\\a b.pnm"}}},
      {"/f C:\\PMVIEW\\PMVIEW.EXE C:\\a.pnm /sho", true, "", {"C:\\PMVIEW\\PMVIEW.EXE", {"C:\\a.pnm", "/sho"}, {}}},
      {"/MIN /k /Fs /win /pm /N /i /Max /F \"My title\" prog x", true, "My title", {"prog", {"x"}, {}}},
      {"/c /b scanimage --mode \"24bit Color\" > C:\\a.pnm", false, "",
       {"scanimage", {"--mode", "24bit Color"}, Redirection{RedirectionKind::Output, "C:\\a.pnm"}}},
      {"/c /b \"My title\" scanimage --mode \"True Gray\"", false, "My title",
       {"scanimage", {"--mode", "True Gray"}, {}}},
      // What a viewer is handed is one name, however it is spelt.
      {"/f V.EXE C:\\page  1.pnm /sho", true, "", {"V.EXE", {"C:\\page  1.pnm", "/sho"}, {}}},
      {"/f V.EXE C:\\a >b.pnm /sho", true, "", {"V.EXE", {"C:\\a >b.pnm", "/sho"}, {}}},
      {"/f V.EXE >x.pnm 2>y /sho", true, "", {"V.EXE", {">x.pnm 2>y", "/sho"}, {}}},
      {"/f V.EXE C:\\\"a b\".pnm /sho", true, "", {"V.EXE", {"C:\\\"a b\".pnm", "/sho"}, {}}},
      {"/f V.EXE  C:\\a.pnm  ", true, "", {"V.EXE", {"C:\\a.pnm"}, {}}},
      {"/f V.EXE /sho", true, "", {"V.EXE", {"/sho"}, {}}},
      {"/f V.EXE", true, "", {"V.EXE", {}, {}}},
      {"\"unclosed title", false, "unclosed title", {}},
      {"/X prog", false, "", {"/X", {"prog"}, {}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rest);
    const cmdproc::StartCommand start = cmdproc::ParseStart(row.rest);
    EXPECT_EQ(start.detached, row.detached);
    EXPECT_EQ(start.title, row.title);
    EXPECT_EQ(start.command, row.command);
  }
}

// The name is trimmed, but the value is kept exactly as written, blanks and later "=" included. A
// name that is empty once trimmed yields nothing.
TEST(ParseAssignment, SplitsAtTheFirstEqualsSign) {
  EXPECT_EQ(cmdproc::ParseAssignment("EMXOPT=-h120"), (cmdproc::Assignment{"EMXOPT", "-h120"}));
  EXPECT_EQ(cmdproc::ParseAssignment("a = b=c "), (cmdproc::Assignment{"a", " b=c "}));
  EXPECT_EQ(cmdproc::ParseAssignment("x="), (cmdproc::Assignment{"x", ""}));
  EXPECT_FALSE(cmdproc::ParseAssignment("novalue").has_value());
  EXPECT_FALSE(cmdproc::ParseAssignment(" =v").has_value());
}

// The switch letter must be followed by a blank or the end of the text, so "/cscript" is rejected.
// A bare "/C" gives Close with an empty script, and an empty text gives Interactive.
TEST(ParseInvocation, ReadsTheSwitchInEitherCaseAndTheScriptWithBlanks) {
  using Mode = cmdproc::Invocation::Mode;
  EXPECT_EQ(cmdproc::ParseInvocation(" /c C:\\a b\\DoScan.cmd"),
            (cmdproc::Invocation{Mode::Close, "C:\\a b\\DoScan.cmd"}));
  EXPECT_EQ(cmdproc::ParseInvocation("/K x.cmd"), (cmdproc::Invocation{Mode::Keep, "x.cmd"}));
  EXPECT_EQ(cmdproc::ParseInvocation("/C"), (cmdproc::Invocation{Mode::Close, ""}));
  EXPECT_EQ(cmdproc::ParseInvocation(""), (cmdproc::Invocation{Mode::Interactive, ""}));
  EXPECT_FALSE(cmdproc::ParseInvocation("/x script").has_value());
  EXPECT_FALSE(cmdproc::ParseInvocation("/cscript").has_value());
  EXPECT_FALSE(cmdproc::ParseInvocation("script").has_value());
}

}  // namespace
