/*
 * Table tests for the texts a scan's end produces. The helpers build a SessionRequest and a
 * SessionEnd, and each row compares the full notification and box with what ScanEndWords returns.
 * The rows cover a script that never ran (box only), a script that ran (notification only), and a
 * program without a window that ended badly after its script (both). The second test checks how
 * NotBegunWords lists the terminals tried, their indented words and the closing line about the
 * rest.
 */
#include "ui/scan_end_text.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

namespace morvid {
namespace {

using platform::OutputNow;
using platform::SessionEnd;

// For a death by signal the wait status holds just the signal number, and EndedText turns 9 into
// "ended by signal 9 (Killed)".
constexpr int Killed = SIGKILL;          // a wait status: ended by signal 9
// An exit code sits in the high byte of a wait status: exit(1) gives 256, the same value
// W_EXITCODE(1, 0) builds from a script's plain status.
constexpr int ExitedWith1 = 1 << 8;      // a wait status: exit(1)
constexpr const char* Name = "C:\\scans\\page.pnm";

platform::SessionRequest Request(std::string outputFile = Name) {
  // The argument text begins with a space because the texts join it straight onto the program
  // name. The default output file takes the "File: ..." branches, and an empty one takes the
  // command-naming branches.
  return {"cmd.exe", "cmd.exe", " /c C:\\sane\\DoScan.cmd", std::move(outputFile), {}};
}

SessionEnd InWindow(std::optional<int> scriptStatus, std::string outcome, OutputNow output) {
  // A session in a window has no program end and no last lines, so only its script status, outcome
  // and output state vary.
  return {scriptStatus, std::move(outcome), output, false, std::nullopt, ""};
}

SessionEnd Windowless(std::optional<int> scriptStatus, std::string outcome, OutputNow output,
                      std::optional<int> programEnd, std::string lastLines) {
  // A programEnd of nullopt gives "ended in a way that could not be learnt", and a 0 adds no box.
  return {scriptStatus, std::move(outcome), output, true, programEnd, std::move(lastLines)};
}

// An empty optional means that kind of message must not be produced at all.
struct Row {
  const char* rule;
  platform::SessionRequest request;
  SessionEnd end;
  std::optional<platform::Notification> notification;
  std::optional<std::string> box;
};

// Worked example from the rows: script status 1 with no outcome gives why = "cmd.exe " +
// EndedText(256) = "cmd.exe ended with exit status 1". It comes after "File: C:\scans\page.pnm -
// Old file kept as it was" and a newline.
TEST(ScanEndWords, EachEndIsToldWithWhatTheOutputNameHoldsNow) {
  const std::string file = std::string("File: ") + Name;
  const std::vector<Row> rows = {
      {"a window closed before the script ran, nothing under the name", Request(),
       InWindow(std::nullopt, "", OutputNow::NoFile), std::nullopt,
       file + " - scan did not complete, its window was closed. No file saved"},
      {"a window closed, the old file untouched", Request(), InWindow(std::nullopt, "", OutputNow::Untouched),
       std::nullopt, file + " - scan did not complete, its window was closed. Old file kept as it was"},
      {"a window closed, the old file changed", Request(), InWindow(std::nullopt, "", OutputNow::Changed), std::nullopt,
       file + " - scan did not complete, its window was closed. File under that name may be incomplete"},
      {"a session without a window killed: how, and its last lines", Request(),
       Windowless(std::nullopt, "", OutputNow::Untouched, Killed, "scanning\n"), std::nullopt,
       file + " - scan did not complete, cmd.exe ended by signal 9 (Killed). Old file kept as it was:\nscanning\n"},
      {"a session without a window whose end is not known, nor its output", Request(),
       Windowless(std::nullopt, "", OutputNow::NoFile, std::nullopt, ""), std::nullopt,
       file + " - scan did not complete, cmd.exe ended in a way that could not be learnt. No file saved"},
      {"a script without an output file names the command instead", Request(""),
       InWindow(std::nullopt, "", OutputNow::NoFile), std::nullopt,
       "cmd.exe /c C:\\sane\\DoScan.cmd - script did not complete, its window was closed"},
      {"a scan made is told in the session's own words", Request(),
       InWindow(0, "C:\\s\\p.pnm: 5 bytes, 1 x 1 pixels, grey", OutputNow::Changed),
       platform::Notification{"Scan done", "C:\\s\\p.pnm: 5 bytes, 1 x 1 pixels, grey"}, std::nullopt},
      {"a session that gave no words is told with the file's name", Request(), InWindow(0, "", OutputNow::Changed),
       platform::Notification{"Scan done", Name}, std::nullopt},
      {"what the name holds comes first, a failure's words after it", Request(),
       InWindow(9, "scanimage: exit status 9\nscanimage was cancelled from the keyboard", OutputNow::NoFile),
       platform::Notification{"Scan failed", file + " - No file saved\nscanimage: exit status 9\nscanimage was "
                                                    "cancelled from the keyboard"},
       std::nullopt},
      {"a failure without words names the program and its status", Request(), InWindow(1, "", OutputNow::Untouched),
       platform::Notification{"Scan failed", file + " - Old file kept as it was\ncmd.exe ended with exit status 1"},
       std::nullopt},
      {"a failed script without an output file names no file", Request(""), InWindow(1, "why", OutputNow::NoFile),
       platform::Notification{"Scan failed", "why"}, std::nullopt},
      {"without a window, a program that ended well adds no box", Request(),
       Windowless(0, "done", OutputNow::Changed, 0, "chatter"), platform::Notification{"Scan done", "done"},
       std::nullopt},
      {"without a window, a program that failed after its script ran adds a box with its last lines", Request(),
       Windowless(1, "why", OutputNow::NoFile, ExitedWith1, "x\ny"),
       platform::Notification{"Scan failed", file + " - No file saved\nwhy"},
       "cmd.exe /c C:\\sane\\DoScan.cmd ended with exit status 1:\nx\ny"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    const ScanEndText text = ScanEndWords(row.request, row.end);
    // Comparing the optionals checks presence as well as content, so an unexpected extra
    // notification or box fails the row.
    EXPECT_EQ(text.notification, row.notification);
    EXPECT_EQ(text.box, row.box);
  }
}

// Each row gives the terminals in the order tried, each with its path, why it failed and its own
// last words, then the reason the others were skipped. Each line of a terminal's words is indented
// two spaces, and the text has no trailing newline.
TEST(NotBegunWords, EachTerminalTriedIsNamedWithWhatBecameOfIt) {
  const std::string head = "cmd.exe could not be started in a terminal window. Tried:\n";
  const struct {
    const char* rule;
    platform::SessionNotBegun notBegun;
    std::string box;
  } rows[] = {
      {"each terminal on a line of its own, in the order tried",
       {{{"/bin/missing", "No such file or directory", ""},
         {"/usr/bin/konsole", "no session began within 10 seconds", ""}},
        ""},
       head + "/bin/missing: No such file or directory\n/usr/bin/konsole: no session began within 10 seconds"},
      {"what a terminal said itself is indented under it, line by line",
       {{{"/usr/bin/xterm", "ended with exit status 1 before the session began",
          "xterm: Xt error: Can't open display:\nxterm: DISPLAY is not set"}},
        ""},
       head + "/usr/bin/xterm: ended with exit status 1 before the session began\n"
              "  xterm: Xt error: Can't open display:\n  xterm: DISPLAY is not set"},
      {"why the terminals left were not tried comes last",
       {{{"/usr/bin/foot", "ended with exit status 1 before the session began", ""}},
        "no handshake could be made in /run/user/1000: Read-only file system"},
       head + "/usr/bin/foot: ended with exit status 1 before the session began\n"
              "The others were not tried: no handshake could be made in /run/user/1000: Read-only file system"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rule);
    // The request only supplies the program name for the heading, so one shared request serves
    // every row.
    EXPECT_EQ(NotBegunWords(Request(), row.notBegun), row.box);
  }
}

}  // namespace
}  // namespace morvid
