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
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/wait.h>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/process.h"
#include "platform/search_path.h"
#include "platform/session/session_handover.h"
#include "testsupport/exfat_mount.h"
#include "testsupport/private_desktop.h"
#include "testsupport/recorded_notifications.h"
#include "testsupport/run_program.h"
#include "testsupport/scoped_environment.h"
#include "testsupport/scripted_messages.h"
#include "testsupport/temp_directory.h"

namespace platform {

void PrintTo(const TerminalTried& tried, std::ostream* out) {
  *out << '{' << tried.terminal << ", " << tried.why << ", " << tried.lastWords << '}';
}

}  // namespace platform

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
    // one that does not close when asked, with a helper in its process
    // group that does not either; the helper's pid goes after its own
    {"holds-group", R"(trap '' TERM HUP; sleep 600 & echo $! >> "$0.pid"; exec sleep 600)"},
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
    // Handshake folders go where a test can see them.
    fs::create_directory(Runtime());
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    keptRuntime_ = runtime != nullptr ? std::optional<std::string>(runtime) : std::nullopt;
    setenv("XDG_RUNTIME_DIR", Runtime().c_str(), 1);
  }
  void TearDown() override {
    if (keptRuntime_) setenv("XDG_RUNTIME_DIR", keptRuntime_->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(directory_);
  }

  [[nodiscard]] fs::path Script() const { return directory_ / "a b" / "DoScan.cmd"; }
  [[nodiscard]] fs::path Done() const { return directory_ / "done"; }
  [[nodiscard]] fs::path Output() const { return directory_ / "out.pnm"; }
  [[nodiscard]] fs::path Runtime() const { return directory_ / "runtime"; }
  [[nodiscard]] std::string Terminal(const std::string& name) const { return (directory_ / name).string(); }
  [[nodiscard]] platform::SessionRequest Request(std::string_view mode = " /c ") const {
    return {"cmd.exe", "cmd.exe", std::string(mode) + Os2(Script()), Os2(Output()), {}};
  }
  // Each end a session tells is kept in ends_, each start no terminal
  // began in notBegun_.
  [[nodiscard]] platform::TerminalSessionsOptions Options(std::vector<std::string> terminals,
                                                          std::chrono::milliseconds limit = 10s) {
    return {std::move(terminals), {MORVID_TEST_BIN_DIR}, limit,
            [this](const platform::SessionRequest&, const platform::SessionEnd& end) { ends_.push_back(end); },
            [this](const platform::SessionRequest&, const platform::SessionNotBegun& notBegun) {
              notBegun_.push_back(notBegun);
            }};
  }

  fs::path directory_;
  std::optional<std::string> keptRuntime_;
  std::vector<platform::SessionEnd> ends_;
  std::vector<platform::SessionNotBegun> notBegun_;
  testsupport::ScriptedMessages messages;
  testsupport::RecordedNotifications notifications;
};

bool WaitFor(const std::function<bool()>& condition) {
  return QTest::qWaitFor(condition, static_cast<int>(std::chrono::milliseconds(Patience).count()));
}

// Whether a process has ended: not there, or a zombie nobody reaped yet.
bool Gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' || line[close + 2] == 'X';
}

TEST_F(SessionTest, EachTerminalBehaviourEndsInASessionOrInTellingWhatWasTried) {
  struct Row {
    const char* rule;
    std::vector<std::string> terminals;
    std::chrono::milliseconds limit;
    std::string beganIn;  // empty: no terminal begins the session
    std::vector<platform::TerminalTried> tried;  // each terminal by its name in directory_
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
      {"one that does not close when asked is killed after a grace, with its whole process group",
       {"holds-group", "takes-e"}, 1500ms, "takes-e", {}},
      {"when none begins, each is told with what became of it",
       {"missing", "exits-1", "never-maps"},
       1500ms,
       "",
       {{"missing", "No such file or directory", ""},
        {"exits-1", "ended with exit status 1 before the session began", ""},
        {"never-maps", "no session began within 1.5 seconds", ""}}},
      {"what a terminal said on its standard error before it ended is told with it",
       {"no-display"},
       10s,
       "",
       {{"no-display", "ended with exit status 1 before the session began", "xterm: Xt error: Can't open display:"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    fs::remove(Done());
    notBegun_.clear();
    std::vector<std::string> terminals;
    for (const std::string& name : row.terminals) {
      terminals.push_back(Terminal(name));
      fs::remove(Terminal(name) + ".pid");
    }
    platform::TerminalSessions sessions(Options(terminals, row.limit));
    QSignalSpy began(&sessions, &platform::TerminalSessions::Began);
    QSignalSpy notBegun(&sessions, &platform::TerminalSessions::NotBegun);

    ASSERT_TRUE(sessions.Start(Request()).started);
    ASSERT_TRUE(WaitFor([&] { return began.count() + notBegun.count() > 0; }));
    if (!row.beganIn.empty()) {
      ASSERT_EQ(began.count(), 1);
      EXPECT_EQ(began.at(0).at(0).toString().toStdString(), Terminal(row.beganIn));
      EXPECT_TRUE(WaitFor([&] { return fs::exists(Done()); })) << "the script did not run";
    } else {
      ASSERT_EQ(notBegun.count(), 1);
      std::vector<platform::TerminalTried> tried = row.tried;
      for (platform::TerminalTried& terminal : tried) terminal.terminal = Terminal(terminal.terminal);
      ASSERT_EQ(notBegun_.size(), 1U);
      EXPECT_EQ(notBegun_[0].tried, tried);
      EXPECT_EQ(notBegun_[0].othersNotTried, "");
      EXPECT_FALSE(fs::exists(Done()));
    }
    // The backend only reports; the window words it.
    EXPECT_TRUE(messages.events.empty()) << messages.events.front().text;
    // A terminal given up on is ended with its process group, not left behind.
    for (const std::string& name : row.terminals) {
      if (name == row.beganIn || !fs::exists(Terminal(name) + ".pid")) continue;
      std::istringstream pids(ReadFile(Terminal(name) + ".pid"));
      for (pid_t pid = 0; pids >> pid;) EXPECT_TRUE(WaitFor([pid] { return Gone(pid); })) << name << " left " << pid;
    }
  }
}

// A terminal that daemonizes leaves our child's process group for a server
// that may serve the user's other windows: giving the terminal up touches
// nothing of that server. The session it begins late is not taken, runs
// nothing and ends by itself, which closes the window it had.
TEST_F(SessionTest, ATerminalGivenUpLeavesWhatItDaemonizedAndItsLateSessionRunsNothing) {
  // Each run of the script is counted.
  const fs::path runs = directory_ / "runs";
  std::ofstream(directory_ / "count") << "#!/bin/sh\necho ran >> '" << runs.string() << "'\n";
  fs::permissions(directory_ / "count", fs::perms::owner_all);
  std::ofstream(Script()) << Os2(directory_ / "count") << "\r\n";
  // Leaves its process session at once and exits 0, as a terminal handing
  // its window to its server; the server ignores SIGTERM and SIGHUP, waits
  // until the handshake is withdrawn, starts the processor late, notes how
  // that ended and stays.
  const fs::path server = directory_ / "server.pid";
  const fs::path late = directory_ / "late";
  std::ofstream(Terminal("daemonizes"))
      << "#!/bin/sh\n[ \"$1\" = -e ] || exit 2\n"
      << "setsid -f sh -c 'trap \"\" TERM HUP; echo $$ > \"$0.new\"; mv \"$0.new\" \"$0\"\n"
      << "while [ -p \"$MORVID_SESSION_BEGAN\" ]; do sleep 0.1; done\n"
      << "\"$2\"; echo $? > \"$1.new\"; mv \"$1.new\" \"$1\"\nwhile :; do sleep 1; done' '" << server.string()
      << "' '" << late.string() << "' \"$2\" </dev/null >/dev/null 2>&1\n";
  fs::permissions(Terminal("daemonizes"), fs::perms::owner_all);
  struct Row {
    const char* rule;
    std::vector<std::string> terminals;
    std::size_t runs;
  };
  const std::vector<Row> rows = {
      {"given up with no other terminal", {"daemonizes"}, 0},
      {"given up for the next terminal, which runs the script once", {"daemonizes", "takes-e"}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    for (const fs::path& file : {runs, server, late}) fs::remove(file);
    const auto counted = [&] {
      const std::string ran = fs::exists(runs) ? ReadFile(runs) : "";
      return static_cast<std::size_t>(std::count(ran.begin(), ran.end(), '\n'));
    };
    std::vector<std::string> terminals;
    for (const std::string& name : row.terminals) terminals.push_back(Terminal(name));
    {
      platform::TerminalSessions sessions(Options(terminals, 1500ms));
      QSignalSpy began(&sessions, &platform::TerminalSessions::Began);
      QSignalSpy notBegun(&sessions, &platform::TerminalSessions::NotBegun);
      ASSERT_TRUE(sessions.Start(Request()).started);
      ASSERT_TRUE(WaitFor([&] { return began.count() + notBegun.count() > 0; }));
      EXPECT_EQ(began.count(), row.runs > 0 ? 1 : 0);
      ASSERT_TRUE(WaitFor([&] { return fs::exists(late); })) << "the late processor did not end by itself";
      EXPECT_EQ(ReadFile(late), "1\n") << "the late processor was taken";
      EXPECT_TRUE(WaitFor([&] { return counted() >= row.runs; }));
      EXPECT_EQ(counted(), row.runs);
    }
    // The backend is gone, with whatever it still had to end.
    ASSERT_TRUE(fs::exists(server)) << "the stand-in left nothing behind";
    const pid_t left = std::stoi(ReadFile(server));
    EXPECT_FALSE(Gone(left)) << "the server the terminal left was ended";
    kill(left, SIGKILL);
  }
}

// The same with a real terminator on a display of the test's own: the
// processor it starts begins only once the start has been given up, and
// ignores the hang-up of its window; it is not taken and ends by itself.
TEST_F(SessionTest, ARealTerminatorGivenUpEndsAndTheProcessorItStartedLateRunsNothing) {
  const std::optional<std::string> terminator = platform::FindProgram(platform::SearchPathDirectories(), "terminator");
  if (!terminator) GTEST_SKIP() << "needs terminator (package terminator)";
  if (const std::string missing = testsupport::PrivateDesktop::Missing(); !missing.empty())
    GTEST_SKIP() << "needs " << missing << " (packages xvfb, dbus-daemon, dunst)";
  testsupport::PrivateDesktop desktop(directory_ / "desktop");
  ASSERT_TRUE(desktop.Ready());
  testsupport::ScopedEnvironment environment;
  environment.Set("DISPLAY", desktop.Display());
  environment.Set("DBUS_SESSION_BUS_ADDRESS", desktop.BusAddress());
  environment.Set("XDG_CONFIG_HOME", (directory_ / "config").string());
  const fs::path terminal = directory_ / "terminator";
  std::ofstream(terminal) << "#!/bin/sh\necho $$ > '" << terminal.string() << ".pid'\nexec '" << *terminator
                          << "' \"$@\"\n";
  fs::permissions(terminal, fs::perms::owner_all);
  const fs::path programs = directory_ / "programs";
  const fs::path session = directory_ / "session.pid";
  const fs::path late = directory_ / "late";
  fs::create_directory(programs);
  std::ofstream(programs / "cmd.exe") << "#!/bin/sh\ntrap '' TERM HUP\necho $$ > '" << session.string() << ".new'\nmv '"
                                      << session.string() << ".new' '" << session.string() << "'\n"
                                      << "while [ -p \"$MORVID_SESSION_BEGAN\" ]; do sleep 0.1; done\n'"
                                      << (fs::path(MORVID_TEST_BIN_DIR) / "cmd.exe").string() << "'\necho $? > '"
                                      << late.string() << ".new'\nmv '" << late.string() << ".new' '"
                                      << late.string() << "'\n";
  fs::permissions(programs / "cmd.exe", fs::perms::owner_all);

  platform::TerminalSessions sessions({{terminal.string()}, {programs.string()}, 10s, {}});
  QSignalSpy notBegun(&sessions, &platform::TerminalSessions::NotBegun);
  ASSERT_TRUE(sessions.Start(Request()).started);
  ASSERT_TRUE(WaitFor([&] { return notBegun.count() == 1; }));
  ASSERT_TRUE(fs::exists(terminal.string() + ".pid"));
  const pid_t started = std::stoi(ReadFile(terminal.string() + ".pid"));
  EXPECT_TRUE(WaitFor([started] { return Gone(started); })) << "terminator still runs";
  ASSERT_TRUE(fs::exists(session)) << "terminator did not start the processor within the limit";
  const pid_t processor = std::stoi(ReadFile(session));
  ASSERT_TRUE(WaitFor([&] { return fs::exists(late); })) << "the late processor did not end by itself";
  EXPECT_EQ(ReadFile(late), "1\n") << "the late processor was taken";
  EXPECT_TRUE(WaitFor([processor] { return Gone(processor); })) << "what terminator started still runs";
  EXPECT_FALSE(fs::exists(Done()));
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
  ASSERT_TRUE(sessions.Start(Request()).started);
  ASSERT_TRUE(WaitFor([&] { return began.count() == 1 && fs::exists(Done()); }));
  EXPECT_TRUE(WaitFor([&] { return ReadFile(typescript).find("\033]2;cmd.exe\007") != std::string::npos; }))
      << ReadFile(typescript);
}

TEST_F(SessionTest, WithoutAWindowTheSessionRunsAndOnlyAFailureIsTold) {
  platform::TerminalSessions sessions(Options({}));
  QSignalSpy ended(&sessions, &platform::TerminalSessions::Ended);
  ASSERT_TRUE(sessions.Start(Request(" /k ")).started);
  ASSERT_TRUE(WaitFor([&] { return ended.count() == 1; }));
  EXPECT_EQ(ended.at(0).at(0).toInt(), 0);
  EXPECT_TRUE(fs::exists(Done()));
  ASSERT_EQ(ends_.size(), 1U);
  EXPECT_EQ(ends_[0].scriptStatus, 0);
  EXPECT_TRUE(ends_[0].windowless);
  EXPECT_EQ(ends_[0].programEnd, 0);

  std::ofstream(Script()) << "no-such-program-anywhere\r\n";
  ASSERT_TRUE(sessions.Start(Request()).started);
  ASSERT_TRUE(WaitFor([&] { return ended.count() == 2; }));
  EXPECT_NE(ended.at(1).at(0).toInt(), 0);
  ASSERT_EQ(ends_.size(), 2U);
  const platform::SessionEnd& failed = ends_[1];
  EXPECT_EQ(failed.scriptStatus, 1);
  ASSERT_TRUE(failed.programEnd);
  EXPECT_TRUE(WIFEXITED(*failed.programEnd) && WEXITSTATUS(*failed.programEnd) == 1) << *failed.programEnd;
  EXPECT_NE(failed.lastLines.find("no-such-program-anywhere"), std::string::npos) << failed.lastLines;
  // The backend only reports; the window words it.
  EXPECT_TRUE(messages.events.empty());
  EXPECT_TRUE(notifications.shown.empty());
}

// Nothing started, and the failure says why.
TEST_F(SessionTest, AProgramThatIsNotThereOrCannotRunStartsNothing) {
  // Executable by its mode, but no program: the exec itself fails.
  std::ofstream(directory_ / "broken.exe") << "not a program\n";
  fs::permissions(directory_ / "broken.exe", fs::perms::owner_all);
  platform::TerminalSessions windowless({{}, {directory_.string()}, 10s, {}});
  const platform::SessionStart broken = windowless.Start({"broken.exe", "cmd.exe", " /c x", "", {}});
  EXPECT_FALSE(broken.started);
  EXPECT_EQ(broken.failure, (directory_ / "broken.exe").string() + ": Exec format error");
  for (const std::vector<std::string>& terminals : {std::vector<std::string>{}, {Terminal("takes-e")}}) {
    const platform::TerminalSessionsOptions options = Options(terminals);
    platform::TerminalSessions sessions(options);
    for (const char* program : {"no-such-program.exe", "../bin/cmd.exe"}) {
      const platform::SessionStart missing = sessions.Start({program, "cmd.exe", " /c x", "", {}});
      EXPECT_FALSE(missing.started);
      EXPECT_EQ(missing.failure, std::string(program) + " was not found in " + options.programDirectories.at(0));
    }
  }
}

// A handshake folder whose file system refuses what the handshake needs:
// exFAT (a TMPDIR on a memory card) takes the folder but no FIFO in it, a
// read-only one not even the folder. The start fails at once saying where
// and why, the same with and without terminals, and no terminal is tried.
TEST_F(SessionTest, AHandshakeThatCannotBeMadeIsToldOnceAndNoTerminalStarts) {
  const testsupport::ExfatMount exfat(directory_);
  if (!exfat.Unavailable().empty()) GTEST_SKIP() << exfat.Unavailable();
  const fs::path readOnly = directory_ / "read-only";
  fs::create_directory(readOnly);
  ASSERT_EQ(mount("morvid", readOnly.c_str(), "tmpfs", MS_RDONLY, nullptr), 0) << std::strerror(errno);
  struct Row {
    fs::path folder;
    std::string failure;
  };
  const std::vector<Row> rows = {
      {exfat.Folder(), "no handshake could be made in " + exfat.Folder().string() + ": Input/output error"},
      {readOnly, "no handshake folder could be made in " + readOnly.string() + ": Read-only file system"},
  };
  for (const Row& row : rows) {
    for (const std::vector<std::string>& terminals :
         {std::vector<std::string>{Terminal("takes-e"), Terminal("exits-1")}, std::vector<std::string>{}}) {
      SCOPED_TRACE(row.folder.string() + (terminals.empty() ? ", no terminal" : ", two terminals"));
      setenv("XDG_RUNTIME_DIR", row.folder.c_str(), 1);
      platform::TerminalSessions sessions(Options(terminals));
      const platform::SessionStart start = sessions.Start(Request());
      EXPECT_FALSE(start.started);
      EXPECT_EQ(start.failure, row.failure);
      // The window tells the failure; the backend shows no box of its own.
      EXPECT_TRUE(messages.events.empty()) << messages.events.front().text;
      messages.events.clear();
      for (const char* terminal : {"takes-e", "exits-1"}) EXPECT_FALSE(fs::exists(Terminal(terminal) + ".pid"));
      EXPECT_TRUE(fs::is_empty(row.folder)) << "the handshake folder was left behind";
    }
  }
  umount2(readOnly.c_str(), MNT_DETACH);
}

// A file system that turns read-only while the first terminal is tried, as
// ext4 does on errors: the terminals left are not tried, and why is told
// once, after what became of the first.
TEST_F(SessionTest, AHandshakeThatCannotBeMadeForALaterTerminalEndsTheTrying) {
  const fs::path stick = directory_ / "stick";
  fs::create_directory(stick);
  if (mount("morvid", stick.c_str(), "tmpfs", 0, nullptr) != 0) {
    GTEST_SKIP() << "no tmpfs here (mount: " << std::strerror(errno) << ")";
  }
  setenv("XDG_RUNTIME_DIR", stick.c_str(), 1);
  std::ofstream(Terminal("turns-read-only")) << "#!/bin/sh\nmount -o remount,ro '" << stick.string() << "'\nexit 1\n";
  fs::permissions(Terminal("turns-read-only"), fs::perms::owner_all);
  platform::TerminalSessions sessions(Options({Terminal("turns-read-only"), Terminal("takes-e")}));
  QSignalSpy notBegun(&sessions, &platform::TerminalSessions::NotBegun);
  ASSERT_TRUE(sessions.Start(Request()).started);
  const bool ended = WaitFor([&] { return notBegun.count() == 1; });
  umount2(stick.c_str(), MNT_DETACH);
  ASSERT_TRUE(ended);
  ASSERT_EQ(notBegun_.size(), 1U);
  const platform::TerminalTried first{Terminal("turns-read-only"), "ended with exit status 1 before the session began",
                                      ""};
  EXPECT_EQ(notBegun_[0].tried, std::vector<platform::TerminalTried>{first});
  EXPECT_EQ(notBegun_[0].othersNotTried,
            "no handshake could be made in " + stick.string() + ": Read-only file system");
  EXPECT_TRUE(messages.events.empty()) << messages.events.front().text;
  EXPECT_FALSE(fs::exists(Terminal("takes-e") + ".pid"));
}

TEST_F(SessionTest, AProcessorItsStarterDidNotTakeRunsNothing) {
  enum class Starter { ReadsNoMore, WithdrewBefore, WithdrawsOnceBegun };
  struct Row {
    const char* rule;
    Starter starter;
  };
  const std::vector<Row> rows = {
      {"the FIFO is there, but nobody reads it any more, whatever the answer", Starter::ReadsNoMore},
      {"the starter gave up before it began: the handshake is gone", Starter::WithdrewBefore},
      {"the starter gave up just as it began, its begun written and never read", Starter::WithdrawsOnceBegun},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    std::optional<platform::StarterHandshake> handshake = platform::StarterHandshake::Make(directory_, "late");
    ASSERT_TRUE(handshake);
    platform::UniqueFd reader = handshake->TakeReport();
    platform::ProcessStart start{(fs::path(MORVID_TEST_BIN_DIR) / "cmd.exe").string(), {"cmd.exe"}};
    start.extraEnvironment = platform::HandoverEnvironment(handshake->Handover(" /c " + Os2(Script()), "cmd.exe"));
    start.nullStreams = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
    if (row.starter == Starter::ReadsNoMore) {
      reader.Reset();
      handshake->Accept();
    }
    if (row.starter == Starter::WithdrewBefore) handshake.reset();
    const platform::StartedProcess processor = platform::StartProcess(start);
    ASSERT_GT(processor.pid, 0) << std::strerror(processor.error);
    if (row.starter == Starter::WithdrawsOnceBegun) {
      pollfd begun{reader.Get(), POLLIN, 0};
      EXPECT_EQ(poll(&begun, 1, static_cast<int>(std::chrono::milliseconds(Patience).count())), 1);
      handshake.reset();
    }
    reader.Reset();
    const std::optional<int> status = platform::WaitForExit(processor.pid);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << platform::EndDescription(*status);
    EXPECT_FALSE(fs::exists(Done()));
  }
}

// A program a script runs that stays until it is killed, writing its own
// pid and its parent's (the processor) first.
fs::path MakeBlocker(const fs::path& directory) {
  const fs::path blocker = directory / "blocker";
  std::ofstream(blocker) << "#!/bin/sh\nexec >/dev/null 2>&1\necho $$ $PPID > '" << (directory / "blocker.pid").string()
                         << ".new'\nmv '" << (directory / "blocker.pid").string() << ".new' '"
                         << (directory / "blocker.pid").string() << "'\nexec sleep 600\n";
  fs::permissions(blocker, fs::perms::owner_all);
  return blocker;
}

std::pair<pid_t, pid_t> BlockerAndParent(const fs::path& directory) {
  std::istringstream pids(ReadFile(directory / "blocker.pid"));
  pid_t blocker = 0;
  pid_t parent = 0;
  pids >> blocker >> parent;
  return {blocker, parent};
}

TEST_F(SessionTest, TheProcessorReportsBegunReadAndDoneAndKeepsTheFifoToItself) {
  struct Row {
    const char* rule;
    std::string script;
    std::string report;
  };
  // A program started on its own outlives the processor; it must not hold
  // the FIFO, or its end would never be seen.
  const fs::path linger = directory_ / "linger";
  std::ofstream(linger) << "#!/bin/sh\nexec >/dev/null 2>&1\necho $$ > '" << (directory_ / "linger.pid").string()
                        << ".new'\nmv '" << (directory_ / "linger.pid").string() << ".new' '"
                        << (directory_ / "linger.pid").string() << "'\nexec sleep 600\n";
  fs::permissions(linger, fs::perms::owner_all);
  const std::vector<Row> rows = {
      {"a script that runs", "start /f " + Os2(linger) + "\r\ntouch " + Os2(Done()) + "\r\n", "begun\nread\ndone 0\n"},
      {"a script that fails says why before done", "no-such-program-anywhere\r\n",
       "begun\nread\noutcome no-such-program-anywhere: program not found\ndone 1\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    std::ofstream(Script(), std::ios::trunc) << row.script;
    std::optional<platform::StarterHandshake> handshake = platform::StarterHandshake::Make(directory_, "report");
    ASSERT_TRUE(handshake);
    platform::UniqueFd reader = handshake->TakeReport();
    handshake->Accept();
    testsupport::Outcome outcome;
    {
      testsupport::ScopedEnvironment environment;
      for (const std::string& entry :
           platform::HandoverEnvironment(handshake->Handover(" /c " + Os2(Script()), "cmd.exe"))) {
        const std::size_t equals = entry.find('=');
        environment.Set(entry.substr(0, equals), entry.substr(equals + 1));
      }
      outcome = testsupport::RunProgram(fs::path(MORVID_TEST_BIN_DIR) / "cmd.exe", {}, directory_);
    }
    handshake.reset();
    std::string report;
    char buffer[256];
    ssize_t count = 0;
    while ((count = read(reader.Get(), buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<std::size_t>(count));
    // 0, not "try again": nobody holds the FIFO once the processor ended.
    EXPECT_EQ(count, 0) << std::strerror(errno);
    reader.Reset();
    EXPECT_EQ(report, row.report) << outcome.err;
  }
  ASSERT_TRUE(WaitFor([&] { return fs::exists(directory_ / "linger.pid"); }));
  kill(std::stoi(ReadFile(directory_ / "linger.pid")), SIGKILL);
}

// A session ended before its script has run (its window closed, the
// processor killed) is told as such, with what is under the output file's
// name now against what was there before; a session that ran to its end is
// told with its status. The script's guard is let go as soon as the script
// has been read.
TEST_F(SessionTest, ASessionEndedBeforeItsScriptRanIsToldWithWhatTheNameHolds) {
  MakeBlocker(directory_);
  struct Row {
    const char* rule;
    std::vector<std::string> terminals;
    std::optional<std::string> oldFile;  // what the name held before
    std::string firstLine;               // run before the blocker
    platform::OutputNow output;
  };
  const std::string name = Os2(Output());
  const std::vector<Row> rows = {
      {"in a window, no file before", {"takes-e"}, std::nullopt, "", platform::OutputNow::NoFile},
      {"in a window, an old file untouched", {"takes-e"}, "old image", "", platform::OutputNow::Untouched},
      {"in a window, the old file changed", {"takes-e"}, "old image", "truncate -s 3 " + name + "\r\n",
       platform::OutputNow::Changed},
      {"without a window", {}, "old image", "", platform::OutputNow::Untouched},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    ends_.clear();
    fs::remove(Output());
    fs::remove(directory_ / "blocker.pid");
    if (row.oldFile) std::ofstream(Output()) << *row.oldFile;
    std::ofstream(Script(), std::ios::trunc) << row.firstLine << Os2(directory_ / "blocker") << "\r\n";
    std::vector<std::string> terminals;
    for (const std::string& terminal : row.terminals) terminals.push_back(Terminal(terminal));
    platform::TerminalSessions sessions(Options(terminals));
    QSignalSpy unfinished(&sessions, &platform::TerminalSessions::Unfinished);
    platform::SessionRequest request = Request();
    std::weak_ptr<const void> watched;
    {
      auto guard = std::make_shared<int>(0);
      watched = guard;
      request.heldUntilRead = std::move(guard);
    }
    ASSERT_TRUE(sessions.Start(request).started);
    request.heldUntilRead.reset();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(directory_ / "blocker.pid"); }));
    EXPECT_TRUE(WaitFor([&] { return watched.expired(); })) << "the guard outlived the script's reading";
    EXPECT_EQ(unfinished.count(), 0);
    const auto [blocker, processor] = BlockerAndParent(directory_);
    ASSERT_EQ(kill(processor, SIGKILL), 0);
    EXPECT_TRUE(WaitFor([&] { return unfinished.count() == 1; }));
    kill(blocker, SIGKILL);
    ASSERT_EQ(ends_.size(), 1U);
    EXPECT_FALSE(ends_[0].scriptStatus);
    EXPECT_EQ(ends_[0].output, row.output);
    EXPECT_EQ(ends_[0].windowless, row.terminals.empty());
    if (row.terminals.empty()) {
      EXPECT_EQ(ends_[0].programEnd, SIGKILL);
    }
    if (row.oldFile && row.firstLine.empty()) {
      EXPECT_EQ(ReadFile(Output()), *row.oldFile);
    }
  }

  // One that runs to its end is told with its status, and its handshake
  // folder goes.
  ends_.clear();
  std::ofstream(Script(), std::ios::trunc) << "touch " << Os2(Done()) << "\r\n";
  platform::TerminalSessions sessions(Options({Terminal("takes-e")}));
  QSignalSpy began(&sessions, &platform::TerminalSessions::Began);
  ASSERT_TRUE(sessions.Start(Request()).started);
  ASSERT_TRUE(WaitFor([&] { return began.count() == 1 && fs::exists(Done()); }));
  EXPECT_TRUE(WaitFor([&] { return fs::is_empty(Runtime()); }));
  ASSERT_EQ(ends_.size(), 1U);
  EXPECT_EQ(ends_[0].scriptStatus, 0);
  EXPECT_FALSE(ends_[0].windowless);
  EXPECT_TRUE(messages.events.empty()) << messages.events[0].text;
  EXPECT_TRUE(notifications.shown.empty()) << "the backend only reports; the window words it";
}

TEST_F(SessionTest, WhatTheSessionSaysOfItsEndIsToldOnceAndNothingElseItWritesGetsThrough) {
  struct Row {
    const char* rule;
    std::string written;  // to the FIFO, as sh's printf takes it
    int status;
    std::string outcome;
  };
  const std::vector<Row> rows = {
      {"an image's end line", R"(begun\nread\noutcome C:\\\\s\\\\p.pnm: 5 bytes, 1 x 1 pixels, grey\ndone 0\n)", 0,
       "C:\\s\\p.pnm: 5 bytes, 1 x 1 pixels, grey"},
      {"a failure's reasons, on lines of their own",
       R"(begun\noutcome scanimage: exit status 9\\nscanimage was cancelled from the keyboard\ndone 9\n)", 9,
       "scanimage: exit status 9\nscanimage was cancelled from the keyboard"},
      {"a session that says only done, as an older one", R"(begun\ndone 0\n)", 0, ""},
      {"a line longer than any session writes is passed over, and the next one read",
       R"(begun\n%05000d\noutcome after it\ndone 0\n)", 0, "after it"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    ends_.clear();
    std::ofstream(Terminal("says")) << "#!/bin/sh\n[ \"$1\" = -e ] || exit 2\nprintf '" << row.written
                                    << "' 0 > \"$MORVID_SESSION_BEGAN\"\n";
    fs::permissions(Terminal("says"), fs::perms::owner_all);
    platform::TerminalSessions sessions(Options({Terminal("says")}));
    QSignalSpy done(&sessions, &platform::TerminalSessions::Done);
    ASSERT_TRUE(sessions.Start(Request()).started);
    ASSERT_TRUE(WaitFor([&] { return done.count() == 1; }));
    ASSERT_EQ(ends_.size(), 1U);
    EXPECT_EQ(ends_[0].scriptStatus, row.status);
    EXPECT_EQ(ends_[0].outcome, row.outcome);
    EXPECT_EQ(ends_[0].output, platform::OutputNow::NoFile);
  }
}

TEST_F(SessionTest, HandshakeFoldersOfAMorvidThatEndedAreCleared) {
  // A pid that has ended: a child of ours, reaped.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  const fs::path stale = Runtime() / ("morvid-session-" + std::to_string(ended) + "-AbCdEf");
  const fs::path live = Runtime() / ("morvid-session-" + std::to_string(getppid()) + "-AbCdEf");
  const fs::path other = Runtime() / "not-ours";
  for (const fs::path& folder : {stale, live, other}) fs::create_directory(folder);
  std::ofstream(stale / "began-1") << "";

  platform::TerminalSessions sessions(Options({}));
  QSignalSpy sessionEnded(&sessions, &platform::TerminalSessions::Ended);
  ASSERT_TRUE(sessions.Start(Request()).started);
  ASSERT_TRUE(WaitFor([&] { return sessionEnded.count() == 1; }));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(WaitFor([&] { return std::distance(fs::directory_iterator(Runtime()), fs::directory_iterator()) == 2; }));
}

}  // namespace
