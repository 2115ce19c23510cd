// How a scan went reaches those who cannot read its terminal: through the
// real window, cmd.exe in a real xterm and scanimage with SANE's test
// device, on a desktop of the test's own whose notification server is
// Debian's dunst on a private session bus. Each end is told once, in the
// words a screen reader is given, or not at all; the window never waits.
#include <QTimer>
#include <csignal>
#include <fstream>
#include <optional>
#include <unistd.h>

#include "platform/dbus/desktop_notifications.h"
#include "testsupport/private_desktop.h"
#include "testsupport/scoped_environment.h"
#include "ui/scan_fixture.h"

namespace morvid {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::PrivateDesktop;

constexpr const char* Terminal = "/usr/bin/xterm";
// For what does happen; a slow machine must not fail it.
constexpr auto Patience = 60s;
// Longer than any pause of the window's own; far shorter than the wait for
// a server that does not answer.
constexpr auto LongestPause = 2000ms;

struct Told {
  std::string summary;
  std::string body;  // "{out}" stands for the output file's OS/2 name
};

struct Row {
  const char* rule;
  const char* scanner;
  PrivateDesktop::Server server;
  bool oldFile = false;      // a file is under the output name before
  bool cancelled = false;    // Ctrl+C in the session once it scans
  const char* turnedOff = nullptr;  // MORVID_NO_NOTIFICATIONS as set; none: unset
  std::optional<Told> told;  // none: nothing is shown
};

const Row Rows[] = {
    {"a scan made is told with its image's end line", "test:0", PrivateDesktop::Server::Running, false, false,
     nullptr, Told{"Scan done", "{out}: 231.1 kB, 393 x 196 pixels, colour"}},
    {"a scanner that cannot be opened: no file saved, then what to do and why", "test:9",
     PrivateDesktop::Server::Running, false, false, nullptr,
     Told{"Scan failed",
          "File: {out} - No file saved\n"
          "SANE sees test:0, test:1: choose one in the Scanner field's list.\n"
          "scanimage: exit status 1 (the scanner could not be opened, or an option was not accepted)"}},
    {"a scan cancelled from the keyboard is told so, and that the old file is kept", "test:0",
     PrivateDesktop::Server::Running, true, true, nullptr,
     Told{"Scan failed",
          "File: {out} - Old file kept as it was\n"
          "scanimage: exit status 9 (I/O error while talking to the scanner)\n"
          "scanimage was cancelled from the keyboard"}},
    {"MORVID_NO_NOTIFICATIONS turns them off", "test:0", PrivateDesktop::Server::Running, false, false, "1",
     std::nullopt},
    {"MORVID_NO_NOTIFICATIONS=0 leaves them on", "test:0", PrivateDesktop::Server::Running, false, false, "0",
     Told{"Scan done", "{out}: 231.1 kB, 393 x 196 pixels, colour"}},
    {"without a notification server nothing is shown and nothing waits", "test:0", PrivateDesktop::Server::None,
     false, false, nullptr, std::nullopt},
    {"a server that answers nothing holds nothing up", "test:0", PrivateDesktop::Server::Hung, false, false, nullptr,
     std::nullopt},
};

std::string Replaced(std::string text, const std::string& out) {
  for (std::size_t at = 0; (at = text.find("{out}", at)) != std::string::npos; at += out.size())
    text.replace(at, 5, out);
  return text;
}

// /proc/<pid>/stat's fields after the program's name: state, parent, ...
std::vector<long> StatFields(const fs::path& process) {
  const std::string stat = testsupport::ReadFile(process / "stat");
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string state;
  rest >> state;
  std::vector<long> fields;
  for (long field = 0; rest >> field;) fields.push_back(field);
  return fields;
}

// What the terminal does on Ctrl+C: the interrupt signal to the process
// group in the foreground of scanimage's terminal, scanimage started from
// this test's window.
bool PressCtrlC() {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    if (testsupport::ReadFile(entry.path() / "comm").rfind("scanimage", 0) != 0) continue;
    const std::vector<long> fields = StatFields(entry.path());
    const long foreground = fields.size() > 4 ? fields[4] : -1;  // tpgid
    if (foreground <= 0) continue;
    for (long parent = fields[0]; parent > 1; parent = StatFields("/proc/" + std::to_string(parent))[0])
      if (parent == getpid()) return kill(static_cast<pid_t>(-foreground), SIGINT) == 0;
  }
  return false;
}

// The new file under way beside `output` has image data in it.
bool Scanning(const fs::path& output) {
  for (const auto& entry : fs::directory_iterator(output.parent_path())) {
    std::error_code error;
    if (entry.path().filename().string().starts_with("." + output.filename().string()) &&
        fs::file_size(entry.path(), error) > 0 && !error)
      return true;
  }
  return false;
}

// SANE's test device, as the suite configures it, reading slowly.
fs::path SlowDeviceConfiguration(const fs::path& directory) {
  const char* suite = std::getenv("SANE_CONFIG_DIR");
  fs::create_directories(directory);
  fs::copy_file(fs::path(suite) / "dll.conf", directory / "dll.conf", fs::copy_options::overwrite_existing);
  std::string test = testsupport::ReadFile(fs::path(suite) / "test.conf");
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"read-delay false", "read-delay true"},
                                 {"read-delay-duration 1000", "read-delay-duration 1000000"}})
    test.replace(test.find(from), from.size(), to);
  std::ofstream(directory / "test.conf") << test;
  return directory;
}

class ScanNotificationTest : public ScanTest {};

TEST_F(ScanNotificationTest, EachScanEndIsShownOnceInItsOwnWordsOrNotAtAllAndTheWindowNeverWaits) {
  if (const std::string missing = PrivateDesktop::Missing(); !missing.empty())
    GTEST_SKIP() << "needs " << missing << " (packages xvfb, dbus-daemon, dunst)";
  if (access(Terminal, X_OK) != 0) GTEST_SKIP() << "needs " << Terminal << " (package xterm)";
  PrivateDesktop desktop(Directory() / "desktop");
  ASSERT_TRUE(desktop.Ready());
  testsupport::ScopedEnvironment environment;
  environment.Set("DISPLAY", desktop.Display());
  environment.Set("DBUS_SESSION_BUS_ADDRESS", desktop.BusAddress());
  platform::DesktopNotifications notifications;
  platform::NotificationBackend* previousNotifications = platform::SetNotificationBackend(&notifications);
  platform::TerminalSessions terminals({{Terminal}, {MORVID_TEST_BIN_DIR}, std::chrono::seconds(10), TellScanEnd});
  platform::SessionBackend* previousSessions = platform::SetSessionBackend(&terminals);
  form->CloseWin->setChecked(true);
  const fs::path slow = SlowDeviceConfiguration(Directory() / "slow sane.d");

  int index = 0;
  for (const Row& row : Rows) {
    SCOPED_TRACE(row.rule);
    ASSERT_TRUE(desktop.SetServer(row.server));
    testsupport::ScopedEnvironment rowEnvironment;
    if (row.turnedOff != nullptr) rowEnvironment.Set("MORVID_NO_NOTIFICATIONS", row.turnedOff);
    if (row.cancelled) rowEnvironment.Set("SANE_CONFIG_DIR", slow.string());
    const fs::path output = Directory() / ("page " + std::to_string(++index) + ".pnm");
    if (row.oldFile) std::ofstream(output, std::ios::binary) << std::string("P5\n1 1\n255\n\x7f", 12);
    form->SaveAs->SetText(testsupport::Os2(output));
    form->ScanName->SetText(row.scanner);
    const std::size_t shownBefore = desktop.Shown().size();
    messages.events.clear();
    if (row.oldFile) messages.Answer(platform::MessageResult::Yes);

    std::optional<int> done;
    std::vector<bool> told;
    const QMetaObject::Connection onDone = QObject::connect(&terminals, &platform::TerminalSessions::Done,
                                                            [&](int status) { done = status; });
    const QMetaObject::Connection onTold = QObject::connect(
        &notifications, &platform::DesktopNotifications::Told, [&](bool shown) { told.push_back(shown); });
    // The window's pulse: the longest it went without handling an event.
    QTimer pulse;
    auto lastBeat = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longestPause{};
    QObject::connect(&pulse, &QTimer::timeout, [&] {
      const auto now = std::chrono::steady_clock::now();
      longestPause = std::max(longestPause, now - lastBeat);
      lastBeat = now;
    });
    pulse.start(20);

    form->DoScan->click();
    lastBeat = std::chrono::steady_clock::now();
    if (row.cancelled) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return Scanning(output); }, 60000));
      ASSERT_TRUE(PressCtrlC());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.has_value(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 60000));
    EXPECT_EQ(*done == 0, !row.cancelled && std::string(row.scanner) == "test:0");
    if (row.told) {
      EXPECT_EQ(told, std::vector<bool>{true});
      ASSERT_TRUE(desktop.WaitForShown(shownBefore + 1, Patience));
      const std::vector<PrivateDesktop::Notification> shown = desktop.Shown();
      ASSERT_EQ(shown.size(), shownBefore + 1);
      EXPECT_EQ(shown.back().program, "Morvid");
      EXPECT_EQ(shown.back().summary, row.told->summary);
      EXPECT_EQ(shown.back().body, Replaced(row.told->body, testsupport::Os2(output)));
      // From the build tree no icon theme has Morvid's: the sources' picture, which the server shows.
      EXPECT_EQ(fs::path(shown.back().icon).filename(), "morvid-48.png");
      EXPECT_EQ(shown.back().desktopEntry, "morvid");
    } else {
      EXPECT_EQ(told, std::vector<bool>{false});
      EXPECT_EQ(desktop.Shown().size(), shownBefore);
    }
    pulse.stop();
    EXPECT_LT(longestPause, LongestPause);
    // No box about the session: the only one is the question before it.
    std::vector<std::string> boxes;
    for (const testsupport::ScriptedMessages::Event& event : messages.events) boxes.push_back(event.text);
    const std::string name = testsupport::Os2(output);
    EXPECT_EQ(boxes, row.oldFile ? std::vector<std::string>{"File: " + name + " already exists. Overwrite File: " +
                                                            name + "?"}
                                 : std::vector<std::string>{});
    QObject::disconnect(onDone);
    QObject::disconnect(onTold);
  }
  platform::SetSessionBackend(previousSessions);
  platform::SetNotificationBackend(previousNotifications);
}

}  // namespace
}  // namespace morvid
