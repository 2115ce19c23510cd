// Sessions through fake terminals that behave as real ones were seen to:
// each row names the terminals tried, in order, and what the user must get.
#include "platform/session/terminal_sessions.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testsupport/run_program.h"
#include "testsupport/scripted_messages.h"
#include "testsupport/temp_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::Os2;
using testsupport::ReadFile;

constexpr auto Patience = 30s;  // for what does happen; a slow machine must not fail it

// Fake terminals, /bin/sh scripts. Each writes its pid first, so a test can
// see that one given up has been ended.
const std::vector<std::pair<std::string, std::string>> FakeTerminals = {
    {"takes-e", R"([ "$1" = -e ] || exit 2; exec "$2")"},
    // qterminal, sakura
    {"rejects-T", R"(case " $* " in *" -T "*) echo "unknown option -T" >&2; exit 1;; esac
[ "$1" = -e ] || exit 2; exec "$2")"},
    // tilix's wrapper
    {"reparses-e", R"([ "$1" = -e ] || exit 2; shift; exec sh -c "$*")"},
    // gnome-terminal handing the window to its server
    {"hands-off", R"([ "$1" = -e ] || exit 2; "$2" </dev/null >/dev/null 2>&1 & exit 0)"},
    // gnome-terminal and mate-terminal without a session bus
    {"exits-1", "exit 1"},
    // xterm where there is no X display
    {"no-display", R"(echo "xterm: Xt error: Can't open display:" >&2; exit 1)"},
    // foot runs its trailing arguments and knows no -e
    {"foot", R"(case "$1" in -*) echo "foot: invalid option -- '${1#-}'" >&2; exit 1;; esac; exec "$1")"},
    {"never-maps", "exec sleep 600"},
};

class SessionTest : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = testsupport::MakeTempDirectory("morvid-session-");
    fs::create_directories(directory_ / "a b");
    for (const auto& [name, body] : FakeTerminals) {
      std::ofstream(directory_ / name) << "#!/bin/sh\necho $$ > '" << (directory_ / name).string() << ".pid'\n"
                                       << body << "\n";
      fs::permissions(directory_ / name, fs::perms::owner_all);
    }
    // The name a shell would take apart: a blank and backslashes.
    std::ofstream(Script()) << "touch " << Os2(Done()) << "\r\n";
  }
  void TearDown() override { fs::remove_all(directory_); }

  [[nodiscard]] fs::path Script() const { return directory_ / "a b" / "DoScan.cmd"; }
  [[nodiscard]] fs::path Done() const { return directory_ / "done"; }
  [[nodiscard]] std::string Terminal(const std::string& name) const { return (directory_ / name).string(); }
  [[nodiscard]] platform::SessionRequest Request(std::string_view mode = " /c ") const {
    return {"cmd.exe", "cmd.exe", std::string(mode) + Os2(Script())};
  }
  [[nodiscard]] platform::TerminalSessionsOptions Options(std::vector<std::string> terminals,
                                                          std::chrono::milliseconds limit = 10s) const {
    return {std::move(terminals), {MORVID_TEST_BIN_DIR}, limit};
  }

  fs::path directory_;
  testsupport::ScriptedMessages messages;
};

bool WaitFor(const std::function<bool()>& condition) {
  return QTest::qWaitFor(condition, static_cast<int>(std::chrono::milliseconds(Patience).count()));
}

TEST_F(SessionTest, EachTerminalBehaviourEndsInASessionOrABoxNamingWhatWasTried) {
  struct Row {
    const char* rule;
    std::vector<std::string> terminals;
    std::chrono::milliseconds limit;
    std::string beganIn;  // empty: no terminal begins the session
    std::vector<std::string> tried;
  };
  const std::vector<Row> rows = {
      {"a terminal that takes -e and one program begins the session", {"takes-e"}, 10s, "takes-e", {}},
      {"one that rejects -T is never given it", {"rejects-T"}, 10s, "rejects-T", {}},
      {"one that re-parses -e like a shell keeps the name's blanks and backslashes", {"reparses-e"}, 10s,
       "reparses-e", {}},
      {"one that hands the window to a server and exits 0 still counts", {"hands-off"}, 10s, "hands-off", {}},
      {"one that exits 1 at once is passed over for the next", {"exits-1", "takes-e"}, 10s, "takes-e", {}},
      {"foot is given the program without -e", {"foot"}, 10s, "foot", {}},
      {"one that never maps is given up after the limit", {"never-maps", "takes-e"}, 1500ms, "takes-e", {}},
      {"when none begins, one box names each and what became of it",
       {"missing", "exits-1", "never-maps"},
       1500ms,
       "",
       {"missing: No such file or directory", "exits-1: ended with status 1 before the session began",
        "never-maps: no session began within 1.5 seconds"}},
      {"what a terminal said on its standard error before it ended is in the box",
       {"no-display"},
       10s,
       "",
       {"no-display: ended with status 1 before the session began\n  xterm: Xt error: Can't open display:"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    fs::remove(Done());
    messages.events.clear();
    std::vector<std::string> terminals;
    for (const std::string& name : row.terminals) terminals.push_back(Terminal(name));
    platform::TerminalSessions sessions(Options(terminals, row.limit));
    QSignalSpy began(&sessions, &platform::TerminalSessions::Began);
    QSignalSpy notBegun(&sessions, &platform::TerminalSessions::NotBegun);

    ASSERT_TRUE(sessions.Start(Request()));
    ASSERT_TRUE(WaitFor([&] { return began.count() + notBegun.count() > 0; }));
    if (!row.beganIn.empty()) {
      ASSERT_EQ(began.count(), 1);
      EXPECT_EQ(began.at(0).at(0).toString().toStdString(), Terminal(row.beganIn));
      EXPECT_TRUE(WaitFor([&] { return fs::exists(Done()); })) << "the script did not run";
      EXPECT_TRUE(messages.events.empty());
    } else {
      ASSERT_EQ(notBegun.count(), 1);
      std::string box = "cmd.exe could not be started in a terminal window. Tried:";
      for (const std::string& line : row.tried) {
        box += '\n';
        box += (directory_ / line).string();
      }
      ASSERT_EQ(messages.events.size(), 1U);
      EXPECT_EQ(messages.events[0].text, box);
      EXPECT_EQ(messages.events[0].kind, platform::MessageKind::Error);
      EXPECT_FALSE(fs::exists(Done()));
    }
    // A terminal given up on is ended, not left behind.
    if (fs::exists(Terminal("never-maps") + ".pid") &&
        std::find(row.terminals.begin(), row.terminals.end(), "never-maps") != row.terminals.end()) {
      const pid_t pid = std::stoi(ReadFile(Terminal("never-maps") + ".pid"));
      EXPECT_TRUE(WaitFor([pid] { return kill(pid, 0) != 0; })) << "never-maps still runs";
      fs::remove(Terminal("never-maps") + ".pid");
    }
  }
}

TEST_F(SessionTest, WithoutAnXDisplayTerminalsThatSpeakWaylandComeBeforeXterm) {
  struct Row {
    const char* session;
    const char* display;
    const char* waylandDisplay;
    std::vector<std::string> terminals;
  };
  const Row rows[] = {
      {"X11", ":0", nullptr, {"x-terminal-emulator", "xterm"}},
      {"Wayland with Xwayland", ":0", "wayland-0", {"x-terminal-emulator", "xterm"}},
      {"Wayland alone", nullptr, "wayland-0", {"x-terminal-emulator", "konsole", "foot", "xterm"}},
      {"no display", nullptr, nullptr, {}},
  };
  // Each name a terminal of its own, as on a desktop with all of them.
  fs::create_directories(directory_ / "bin");
  for (const char* name : {"x-terminal-emulator", "konsole", "foot", "xterm"}) {
    std::ofstream(directory_ / "bin" / name) << "#!/bin/sh\n";
    fs::permissions(directory_ / "bin" / name, fs::perms::owner_all);
  }
  const auto restore = [](const char* name, const char* value) {
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  };
  const std::string path = std::getenv("PATH") == nullptr ? "" : std::getenv("PATH");
  const char* display = std::getenv("DISPLAY");
  const std::string savedDisplay = display == nullptr ? "" : display;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const std::string savedWayland = wayland == nullptr ? "" : wayland;
  setenv("PATH", (directory_ / "bin").c_str(), 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.session);
    restore("DISPLAY", row.display);
    restore("WAYLAND_DISPLAY", row.waylandDisplay);
    std::vector<std::string> expected;
    for (const std::string& name : row.terminals) expected.push_back((directory_ / "bin" / name).string());
    EXPECT_EQ(platform::DesktopSessionOptions().terminals, expected);
  }
  setenv("PATH", path.c_str(), 1);
  restore("DISPLAY", display == nullptr ? nullptr : savedDisplay.c_str());
  restore("WAYLAND_DISPLAY", wayland == nullptr ? nullptr : savedWayland.c_str());
}

TEST_F(SessionTest, TheSessionTitlesItsOwnWindow) {
  // A terminal that gives the program a pseudo-terminal and keeps what it
  // wrote there; it is never asked for a title.
  const fs::path terminal = directory_ / "records-tty";
  const fs::path typescript = directory_ / "typescript";
  std::ofstream(terminal) << "#!/bin/sh\n[ \"$1\" = -e ] || exit 2\nexec script -qec \"$2\" '" << typescript.string()
                          << "' </dev/null >/dev/null\n";
  fs::permissions(terminal, fs::perms::owner_all);
  platform::TerminalSessions sessions(Options({terminal.string()}));
  QSignalSpy began(&sessions, &platform::TerminalSessions::Began);
  ASSERT_TRUE(sessions.Start(Request()));
  ASSERT_TRUE(WaitFor([&] { return began.count() == 1 && fs::exists(Done()); }));
  EXPECT_TRUE(WaitFor([&] { return ReadFile(typescript).find("\033]2;cmd.exe\007") != std::string::npos; }))
      << ReadFile(typescript);
}

TEST_F(SessionTest, WithoutAWindowTheSessionRunsAndOnlyAFailureIsTold) {
  platform::TerminalSessions sessions(Options({}));
  QSignalSpy ended(&sessions, &platform::TerminalSessions::Ended);
  ASSERT_TRUE(sessions.Start(Request(" /k ")));
  ASSERT_TRUE(WaitFor([&] { return ended.count() == 1; }));
  EXPECT_EQ(ended.at(0).at(0).toInt(), 0);
  EXPECT_TRUE(fs::exists(Done()));
  EXPECT_TRUE(messages.events.empty());

  std::ofstream(Script()) << "no-such-program-anywhere\r\n";
  ASSERT_TRUE(sessions.Start(Request()));
  ASSERT_TRUE(WaitFor([&] { return ended.count() == 2; }));
  EXPECT_NE(ended.at(1).at(0).toInt(), 0);
  ASSERT_EQ(messages.events.size(), 1U);
  const std::string told = messages.events[0].text;
  const std::string head = "cmd.exe /c " + Os2(Script()) + " ended with status 1:\n";
  EXPECT_EQ(told.substr(0, head.size()), head);
  EXPECT_NE(told.find("no-such-program-anywhere"), std::string::npos) << told;
}

TEST_F(SessionTest, AProgramThatIsNotThereOrCannotRunStartsNothing) {
  // Executable by its mode, but no program: the exec itself fails.
  std::ofstream(directory_ / "broken.exe") << "not a program\n";
  fs::permissions(directory_ / "broken.exe", fs::perms::owner_all);
  platform::TerminalSessions windowless({{}, {directory_.string()}, 10s});
  EXPECT_FALSE(windowless.Start({"broken.exe", "cmd.exe", " /c x"}));
  for (const std::vector<std::string>& terminals : {std::vector<std::string>{}, {Terminal("takes-e")}}) {
    platform::TerminalSessions sessions(Options(terminals));
    EXPECT_FALSE(sessions.Start({"no-such-program.exe", "cmd.exe", " /c x"}));
    EXPECT_FALSE(sessions.Start({"../bin/cmd.exe", "cmd.exe", " /c x"}));
  }
}

TEST_F(SessionTest, AProcessorThatBeginsAfterItsStarterGaveUpRunsNothing) {
  // The FIFO is there, but nobody reads it any more.
  const fs::path began = directory_ / "began";
  ASSERT_EQ(mkfifo(began.c_str(), 0600), 0);
  setenv("MORVID_SESSION_ARGUMENTS", (" /c " + Os2(Script())).c_str(), 1);
  setenv("MORVID_SESSION_TITLE", "cmd.exe", 1);
  setenv("MORVID_SESSION_BEGAN", began.c_str(), 1);
  const testsupport::Outcome outcome = testsupport::RunProgram(fs::path(MORVID_TEST_BIN_DIR) / "cmd.exe", {}, directory_);
  unsetenv("MORVID_SESSION_ARGUMENTS");
  unsetenv("MORVID_SESSION_TITLE");
  unsetenv("MORVID_SESSION_BEGAN");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_FALSE(fs::exists(Done()));
}

}  // namespace
