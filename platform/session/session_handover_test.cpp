// A session runs only when its starter took it, however late it begins;
// what it tells its starter about how its script went travels as one FIFO
// line and comes out as it was said, and what anyone else writes to the
// FIFO comes out bounded and without control characters.
#include "platform/session/session_handover.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "testsupport/temp_directory.h"

namespace platform {

// A line as it was read, in a failure's words.
void PrintTo(const SessionLine& line, std::ostream* out) {
  // Indexed by the Kind's underlying value, so the names must stay in the enum's order, Begun 0
  // through Unknown 4.
  constexpr const char* kinds[] = {"Begun", "Read", "Outcome", "Done", "Unknown"};
  *out << kinds[static_cast<int>(line.kind)] << "(" << line.status << ", \"" << line.text << "\")";
}

}  // namespace platform

namespace {

namespace fs = std::filesystem;
using platform::SessionLine;

// The lines a session's Done sends, as its starter reads them.
std::vector<SessionLine> SentByDone(int status, const std::string& outcome) {
  // Each call gets a folder of its own, so rows never share a FIFO.
  const fs::path directory = testsupport::MakeTempDirectory("morvid-handover-");
  std::vector<SessionLine> lines;
  if (auto handshake = platform::StarterHandshake::Make(directory, "1")) {
    platform::UniqueFd reader = handshake->TakeReport();
    // Accepted before Begin on this same thread: the answer waits in the answer FIFO, which the
    // handshake holds open for reading and writing, so Begin reads it at once instead of blocking.
    handshake->Accept();
    if (const auto report = platform::SessionReport::Begin(handshake->Handover("", ""))) report->Done(status, outcome);
    std::string text;
    char buffer[4096];
    // The session's write end closed when report went out of scope at the end of the if, and
    // nothing else writes, so read drains what was sent and then returns 0.
    for (ssize_t count = 0; (count = read(reader.Get(), buffer, sizeof buffer)) > 0;) text.append(buffer, count);
    reader.Reset();
    // Text after the last line end, if any, is not parsed.
    for (std::size_t end = 0; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1))
      lines.push_back(platform::ParseSessionLine(text.substr(0, end)));
  }
  fs::remove_all(directory);
  return lines;
}

TEST(SessionHandoverTest, ASessionBeginsOnlyWhenItsStarterTookIt) {
  enum class Starter { TakesIt, WithdrawsOnceBegun, WithdrewBefore, ReadsNoMore };
  struct Row {
    const char* rule;
    Starter starter;
    bool begins;
  };
  const std::vector<Row> rows = {
      {"a session its starter takes begins", Starter::TakesIt, true},
      {"one whose starter gives up as it begins learns so, though its begun was written", Starter::WithdrawsOnceBegun,
       false},
      {"one that begins after its starter gave up finds no handshake", Starter::WithdrewBefore, false},
      {"one whose starter reads no more is not taken, whatever the answer", Starter::ReadsNoMore, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    const fs::path directory = testsupport::MakeTempDirectory("morvid-handover-");
    std::optional<platform::StarterHandshake> handshake = platform::StarterHandshake::Make(directory, "1");
    ASSERT_TRUE(handshake);
    const platform::SessionHandover handover = handshake->Handover(" /c x", "cmd.exe");
    platform::UniqueFd reader = handshake->TakeReport();
    // Destroying the handshake unlinks both FIFOs, so Begin cannot open the answer's path and
    // returns nothing.
    if (row.starter == Starter::WithdrewBefore) handshake.reset();
    if (row.starter == Starter::ReadsNoMore) {
      // With the report's only reader closed, Begin's non-blocking open for writing fails, so the
      // answer already written does not matter.
      reader.Reset();
      handshake->Accept();
    }
    // On its own thread, since Begin blocks reading the answer until the starter answers or lets
    // go.
    auto session =
        std::async(std::launch::async, [&handover] { return platform::SessionReport::Begin(handover).has_value(); });
    if (row.starter == Starter::TakesIt || row.starter == Starter::WithdrawsOnceBegun) {
      // The starter answers once it has read "begun", as Morvid does, and
      // lets go of its handshake then, the session still reading.
      pollfd begun{reader.Get(), POLLIN, 0};
      EXPECT_EQ(poll(&begun, 1, 30000), 1) << "the session never said it began";
      if (row.starter == Starter::TakesIt) handshake->Accept();
      // Releasing without Accept closes the answer FIFO's only write end, so the session's
      // blocking read ends with nothing.
      handshake.reset();
    }
    ASSERT_EQ(session.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the session still waits";
    EXPECT_EQ(session.get(), row.begins);
    // Releases the handshake in the one row that still holds it, ReadsNoMore, before the folder is
    // removed.
    handshake.reset();
    fs::remove_all(directory);
  }
}

SessionLine Outcome(std::string text) { return {SessionLine::Kind::Outcome, 0, std::move(text)}; }
SessionLine Done(int status) { return {SessionLine::Kind::Done, status}; }
const SessionLine Begun{SessionLine::Kind::Begun};

TEST(SessionHandoverTest, AnOutcomeComesOutAsTheSessionSaidItWithinItsBounds) {
  struct Row {
    const char* rule;
    int status;
    std::string outcome;
    std::vector<SessionLine> read;
  };
  // One byte short of the limit: the two-byte character after it would end at byte 1025, so a cut
  // at 1024 keeps only its lead byte 0xC3, which CutWhole then drops, leaving exactly the 1023
  // x's.
  const std::string longest(platform::MaxOutcomeBytes - 1, 'x');
  // In the third row ESC, BEL, carriage return and tab are dropped and the printable bytes between
  // them kept, giving "a]2;title bc".
  const std::vector<Row> rows = {
      {"an image's end line comes whole", 0, "C:\\scans\\page 1.pnm: 4.7 MB, 2244 x 2126 pixels, colour",
       {Begun, Outcome("C:\\scans\\page 1.pnm: 4.7 MB, 2244 x 2126 pixels, colour"), Done(0)}},
      {"reasons on several lines keep their line ends and backslashes", 9,
       "scanimage was cancelled from the keyboard\nC:\\a\\n.pnm keeps what it held before",
       {Begun, Outcome("scanimage was cancelled from the keyboard\nC:\\a\\n.pnm keeps what it held before"), Done(9)}},
      {"control characters other than line ends are left out", 1, "a\x1b]2;title\x07 b\r\tc",
       {Begun, Outcome("a]2;title bc"), Done(1)}},
      {"a long outcome is cut to the limit, never inside a character", 1, longest + "\xc3\xa9 more",
       {Begun, Outcome(longest), Done(1)}},
      {"without words only done is sent, as before", 0, "", {Begun, Done(0)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    // The whole sequence is compared, so a missing or extra line, such as an outcome line for an
    // empty outcome, fails the row.
    EXPECT_EQ(SentByDone(row.status, row.outcome), row.read);
  }
}

TEST(SessionHandoverTest, WhatAnyoneWritesToTheFifoIsReadBoundedAndWithoutControlCharacters) {
  struct Row {
    const char* rule;
    std::string line;
    SessionLine read;
  };
  // The escaped control row splits its literal after \x07 so that b is not read as part of the hex
  // escape; the 3000 bytes stop being taken once the text passes 1024 and are then cut to exactly
  // 1024; from_chars reports 99999999999 as out of range; and "outcomes" lacks the space that
  // "outcome " needs.
  const std::vector<Row> rows = {
      {"done with a status is read as before", "done 0", Done(0)},
      {"done with more after its status is no done", "done 0 page.pnm", {}},
      {"done without a status is no done", "done", {}},
      {"done with an empty status is no done", "done ", {}},
      {"the highest exit status is a done", "done 255", Done(255)},
      {"a status no program ends with is no done", "done -1", {}},
      {"nor one past the highest", "done 256", {}},
      {"nor one that overflows", "done 99999999999", {}},
      {"a status with letters after it is no done", "done 1x", {}},
      {"begun and read are read whole", "begun", Begun},
      {"read", "read", {SessionLine::Kind::Read}},
      {"read with more is nothing", "read ", {}},
      {"escapes become a line end and a backslash", "outcome a\\nb\\\\c", Outcome("a\nb\\c")},
      {"raw control characters are left out", "outcome a\x01\x1b[2Jb\x7f", Outcome("a[2Jb")},
      {"an escaped control character is left out too", "outcome a\\\x07" "b", Outcome("ab")},
      {"a longer outcome than any session sends is cut", "outcome " + std::string(3000, 'y'),
       Outcome(std::string(platform::MaxOutcomeBytes, 'y'))},
      {"an unknown line is nothing", "outcomes", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    EXPECT_EQ(platform::ParseSessionLine(row.line), row.read);
  }
}

}  // namespace
