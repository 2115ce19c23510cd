// What a scan session shows, from cmd.exe run as the terminal window runs
// it: progress on a pseudo-terminal, the line at the end, and what a
// failure tells. The real scanimage scans with SANE's test device, in a
// SANE configuration of the test's own.
#include "testsupport/escl_server.h"
#include "testsupport/run_in_terminal.h"
#include "testsupport/run_program.h"
#include "testsupport/saned_server.h"
#include "testsupport/scanimage_folder.h"
#include "testsupport/temp_directory.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <algorithm>
#include <iostream>
#include <optional>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::Os2;
using testsupport::Outcome;

// True when something answers on the port where saned would listen, so a
// test that needs nobody there cannot tell what it sees.
bool SomethingListensOnSanedsPort() {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(6566);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool answered = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return answered;
}

// The percentages of the progress lines drawn in `out`, in order: each
// "\rScanning: AMOUNT bytes|kB of 619.4 kB (PERCENT%), 0:0S" ended by
// erasing the rest of the line. Lines of another shape are left out.
std::vector<int> DrawnPercents(const std::string& out) {
  const std::string start = "\rScanning: ";
  std::vector<int> percents;
  for (std::size_t at = out.find(start); at != std::string::npos; at = out.find(start, at + 1)) {
    const std::size_t end = out.find("\x1b[K", at);
    if (end == std::string::npos) break;
    const std::string line = out.substr(at + start.size(), end - at - start.size());
    char unit[6] = {};
    int percent = 0, second = 0, used = 0;
    const int read = std::sscanf(line.c_str(), "%*[0-9.] %5s of 619.4 kB (%d%%), 0:0%1d%n", unit, &percent,
                                 &second, &used);
    const std::string_view shown(unit);
    if (read == 3 && static_cast<std::size_t>(used) == line.size() && (shown == "bytes" || shown == "kB"))
      percents.push_back(percent);
  }
  return percents;
}

class SessionDisplayTest : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = testsupport::MakeTempDirectory("morvid session ");
    testsupport::MakeScanimageFolder(directory_ / "sane bin");
    const fs::path config = directory_ / "sane config";
    fs::create_directories(config);
    std::ofstream(config / "dll.conf") << "test\nnet\n";
    std::ofstream(config / "net.conf") << "127.0.0.1\nconnect_timeout = 3\n";
    setenv("SANE_CONFIG_DIR", config.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("SANE_CONFIG_DIR");
    fs::remove_all(directory_);
  }

  // The script's name after writing it: a scan line run from the folder of
  // scanimage.exe, as Morvid's script runs it.
  std::string Script(const std::string& scanLine) {
    const fs::path script = directory_ / "sane bin" / "DoScan.cmd";
    std::ofstream(script, std::ios::binary) << "CD " << Os2(directory_ / "sane bin").substr(2) << "\r\n"
                                            << scanLine << "\r\n";
    return Os2(script);
  }
  Outcome Run(const std::string& scanLine) {
    return testsupport::RunProgram(fs::path(MORVID_TEST_BIN_DIR) / "cmd.exe", {" /c " + Script(scanLine)},
                                   directory_);
  }

  fs::path directory_;
};

TEST_F(SessionDisplayTest, ASlowScanShowsMovingProgressOnATerminalAndOneLineAtTheEnd) {
  // About ten pieces, each held back 0.2 s by the device: two seconds at least.
  const fs::path image = directory_ / "slow scan.pnm";
  const std::string scan = "scanimage -d test:0 --mode Gray --read-delay=yes --read-delay-duration=200000 "
                           "-x 100 -y 100 --resolution 200 > " + Os2(image);
  const Outcome outcome =
      testsupport::RunInTerminal(fs::path(MORVID_TEST_BIN_DIR) / "cmd.exe", {" /c " + Script(scan)}, directory_);
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  const auto pnm = testsupport::ReadPnm(image);
  ASSERT_TRUE(pnm && pnm->complete) << outcome.out;

  const std::vector<int> percents = DrawnPercents(outcome.out);
  ASSERT_GE(percents.size(), 2u) << outcome.out;
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << outcome.out;
  EXPECT_LT(percents.front(), percents.back()) << outcome.out;
  EXPECT_NE(outcome.out.find("] " + scan + "\r\n"), std::string::npos) << outcome.out;  // the line, before it ran
  const std::string endLine = Os2(image) + ": 619.4 kB, " + std::to_string(pnm->width) + " x " +
                              std::to_string(pnm->height) + " pixels, grey\r\n";
  EXPECT_NE(outcome.out.find("\r\x1b[K" + endLine), std::string::npos) << outcome.out;

  // Written to a file instead of a terminal: no drawing, the same end line.
  const Outcome logged = Run(scan);
  EXPECT_EQ(logged.out.find("Scanning:"), std::string::npos) << logged.out;
  EXPECT_EQ(logged.out.find('\x1b'), std::string::npos) << logged.out;
  EXPECT_TRUE(logged.out.ends_with("\n" + Os2(image) + ": 619.4 kB, " + std::to_string(pnm->width) + " x " +
                                   std::to_string(pnm->height) + " pixels, grey\n"))
      << logged.out;
}

// Every device listed could be typed as the Scanner, so no alias or other
// name is offered.
TEST_F(SessionDisplayTest, AScannerThatCannotBeOpenedGetsTheDeviceList) {
  const fs::path image = directory_ / "new.pnm";
  const Outcome outcome = Run("scanimage -d test:9 > " + Os2(image));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("cmd.exe:   scanimage: exit status 1 (the scanner could not be opened, or an option "
                             "was not accepted)\n"
                             "cmd.exe:     scanimage could not open the scanner \"test:9\": Invalid argument.\n"
                             "cmd.exe:     The devices SANE can see (scanimage -L):\n"
                             "cmd.exe:       test:0  Noname frontend-tester virtual device\n"
                             "cmd.exe:       test:1  Noname frontend-tester virtual device\n"
                             "cmd.exe:   " + Os2(image) + " was not made"),
            std::string::npos)
      << outcome.err;
  EXPECT_FALSE(fs::exists(image));  // it was made for the scan, and nothing came
  // A file that was there before is the user's: emptied by ">", but kept.
  std::ofstream(directory_ / "old.pnm") << "old";
  EXPECT_EQ(Run("scanimage -d test:9 > " + Os2(directory_ / "old.pnm")).status, 1);
  EXPECT_TRUE(fs::exists(directory_ / "old.pnm"));
}

TEST_F(SessionDisplayTest, AnUnreachableNetServerIsToldInPlainWordsWithWhatToCheck) {
  if (SomethingListensOnSanedsPort()) GTEST_SKIP() << "something listens on 127.0.0.1:6566; this test needs nobody there";
  const Outcome outcome = Run("scanimage -d net:127.0.0.1:test:0 > " + Os2(directory_ / "net.pnm"));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find(
                "cmd.exe:     scanimage could not open the scanner \"net:127.0.0.1:test:0\": Error during device I/O.\n"
                "cmd.exe:     The scanner server 127.0.0.1 could not be reached: no saned answers there, the "
                "connection was refused, or the name 127.0.0.1 is not known. Check that saned runs on the scanner's "
                "machine (on Debian: systemctl status saned.socket) and that its saned.conf lets this machine in; "
                "that 127.0.0.1 is named in this machine's net.conf (/etc/sane.d/net.conf, or net.conf in the folder "
                "named by SANE_CONFIG_DIR); and that no firewall between the two machines blocks TCP port 6566, "
                "saned's port, or the data connection it opens.\n"
                "cmd.exe:     The net backend lists no device of 127.0.0.1.\n"
                "cmd.exe:     The devices SANE can see (scanimage -L):\n"
                "cmd.exe:       test:0  Noname frontend-tester virtual device\n"),
            std::string::npos)
      << outcome.err;
  std::cout << outcome.err;  // the text the user sees, for the record
}

TEST_F(SessionDisplayTest, AnImageCutShortIsAFailureWithItsReason) {
  // A writer that promises 4 x 4 grey pixels and stops after two, and says
  // nothing of it: printf, with "\040" for the blank.
  const fs::path image = directory_ / "cut.pnm";
  const Outcome outcome = Run("printf P5\\n4\\0404\\n255\\nab > " + Os2(image));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("cmd.exe:   " + Os2(image) + " is shorter than its header says: 13 of 27 bytes\n"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(outcome.out.find("cut.pnm:"), std::string::npos) << outcome.out;  // no end line for a cut image
}

// scanimage ends with status 1 both when it cannot open the scanner and
// when it cannot write its JPEG image: a full disk, a real one of 4 kB, is
// told as what it is, and no line says the image was made.
TEST_F(SessionDisplayTest, AnImageThatCouldNotBeWrittenIsToldSoAndNotAsMade) {
  const fs::path small = directory_ / "small";
  fs::create_directories(small);
  if (mount("morvid", small.c_str(), "tmpfs", 0, "size=4k") != 0) {
    GTEST_SKIP() << "no small tmpfs here (mount: " << std::strerror(errno) << ")";
  }
  const std::string image = Os2(small / "page.jpg");
  const Outcome outcome =
      Run("scanimage -d test:0 --mode Color -x 100 -y 100 --resolution 200 --format=jpeg > " + image);
  const bool left = !fs::is_empty(small);
  umount2(small.c_str(), MNT_DETACH);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_FALSE(left) << "nothing stays on the full disk";
  EXPECT_NE(outcome.err.find("cmd.exe:   scanimage: exit status 1 (the image could not be written: the disk holding "
                             "it has only 0 bytes free)\n"
                             "cmd.exe:   " + image + " was not made; the new file was removed\n"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(outcome.err.find("could not be opened"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.out.find("page.jpg:"), std::string::npos) << outcome.out;
}

// The line about the image says that it is there: an image that could not
// take its name (the rename refused, by strace, as a failing disk refuses
// it) gets none, though scanimage made it whole.
TEST_F(SessionDisplayTest, TheLineAboutTheImageComesOnlyOnceItHasItsName) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "Skipped: strace is missing";
  const fs::path image = directory_ / "page.pnm";
  const std::string scan = "scanimage -d test:0 --mode Gray -x 50 -y 50 --resolution 100 > " + Os2(image);
  // The leak checker of a sanitized cmd.exe cannot work while it is traced.
  const char* const sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string untraceable = std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") +
                                  (sanitizer != nullptr && *sanitizer != '\0' ? ":" : "") + "detect_leaks=0";
  const Outcome refused = testsupport::RunProgram(
      "/usr/bin/strace",
      {"-o", "/dev/null", "-E", untraceable, "-e", "trace=rename,renameat,renameat2", "-e",
       "inject=rename,renameat,renameat2:error=EIO", "--", (fs::path(MORVID_TEST_BIN_DIR) / "cmd.exe").string(),
       " /c " + Script(scan)},
      directory_);
  if (refused.err.starts_with("strace: ")) GTEST_SKIP() << "Skipped: strace cannot trace here: " << refused.err;
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("cmd.exe: cannot write " + Os2(image) + ": "), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(image));
  EXPECT_EQ(refused.out.find("page.pnm:"), std::string::npos) << refused.out;

  const Outcome kept = Run(scan);
  EXPECT_EQ(kept.status, 0) << kept.err;
  const auto pnm = testsupport::ReadPnm(image);
  ASSERT_TRUE(pnm && pnm->complete) << kept.err;
  EXPECT_TRUE(kept.out.ends_with("\n" + Os2(image) + ": 38.4 kB, " + std::to_string(pnm->width) + " x " +
                                 std::to_string(pnm->height) + " pixels, grey\n"))
      << kept.out;
}

TEST_F(SessionDisplayTest, AViewerThatCannotStartKeepsTheClosingWindowUntilEnter) {
  const std::string viewer = "start /f " + Os2(directory_ / "no viewer" / "pmview.exe") + " x.pnm /sho";
  const Outcome outcome =
      testsupport::RunInTerminal(fs::path(MORVID_TEST_BIN_DIR) / "cmd.exe", {" /c " + Script(viewer)}, directory_,
                                 "\n");
  EXPECT_NE(outcome.status, 0);
  EXPECT_NE(outcome.out.find("cmd.exe: the script did not run cleanly:"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("Press Enter to close this window."), std::string::npos) << outcome.out;
}

// Scanners that fail as real ones do, through the real scanimage and SANE
// backends: a USB replay that cannot be read (SANE's dll backend takes
// "fakeusb:FILE" for one, and denies access when FILE is not there), and
// driverless scanners in a network of the test's own, reached through
// airscan and through sane-backends' escl backend.
class ScannerAdviceTest : public SessionDisplayTest {
 protected:
  void SetUp() override {
    if (const auto why = testsupport::WhyNoDriverlessScanners()) GTEST_SKIP() << *why;
    SessionDisplayTest::SetUp();
    server_.emplace(directory_ / "escl.log", testsupport::kEsclPicky);
    ASSERT_TRUE(server_->WaitUntilListening(std::chrono::seconds(20)));
    // airscan:e3:Office MFP 4100 and airscan:e4:busy, after the server's three.
    const std::vector<std::pair<std::string, std::string>> more{{"Office MFP 4100", "mfp"},
                                                                {"busy", testsupport::kEsclBusy}};
    testsupport::WriteEsclClientConfig(Config(false), server_->Port(), {more, false});
    // Only where it is asked for: newer escl backends list their device
    // among the others.
    testsupport::WriteEsclClientConfig(Config(true), server_->Port(), {more, true});
    setenv("DBUS_SYSTEM_BUS_ADDRESS", testsupport::NoSystemBus(directory_).c_str(), 1);
  }
  void TearDown() override {
    server_.reset();
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (!directory_.empty()) SessionDisplayTest::TearDown();
  }

  [[nodiscard]] fs::path Config(bool escl) const { return directory_ / (escl ? "escl config" : "airscan config"); }

  std::optional<testsupport::EsclServer> server_;
};

TEST_F(ScannerAdviceTest, AScannerThatFailsGetsTheAdviceThatFitsWhatItSaid) {
  constexpr const char* Denied =
      "This user may not use the scanner's device. On Debian a scanner belongs to the group \"scanner\" (some USB "
      "devices to \"lp\"): add yourself to it (sudo adduser $USER scanner), then log out and in again, since a new "
      "group counts only from the next login. If \"sudo scanimage -L\" lists the scanner and \"scanimage -L\" does "
      "not, it is the permissions.\n";
  const std::string list =
      "cmd.exe:     The devices SANE can see (scanimage -L):\n"
      "cmd.exe:       airscan:e0:mfp  eSCL mfp ip=127.0.0.1\n"
      "cmd.exe:       airscan:e1:photo  eSCL photo ip=127.0.0.1\n"
      "cmd.exe:       airscan:e2:pocket  eSCL pocket ip=127.0.0.1\n"
      "cmd.exe:       airscan:e3:Office MFP 4100  eSCL Office MFP 4100 ip=127.0.0.1  (a name with blanks: give it a "
      "short name in airscan.conf)\n"
      "cmd.exe:       airscan:e4:busy  eSCL busy ip=127.0.0.1\n"
      "cmd.exe:       test:0  Noname frontend-tester virtual device\n"
      "cmd.exe:       test:1  Noname frontend-tester virtual device\n";
  const std::string blankFreeName =
      "cmd.exe:     A name with blanks cannot be given a SANE alias: dll.aliases ends the name at its first blank.\n"
      "cmd.exe:     Give the scanner a short name without blanks in the [devices] section of airscan.conf "
      "(/etc/sane.d/airscan.conf, or airscan.conf in the folder named by SANE_CONFIG_DIR): a line \"office = "
      "http://ADDRESS/eSCL, eSCL\" makes a device such as \"airscan:e1:office\" (scanimage -L shows its number). Or "
      "type \"airscan\" as the Scanner: the backend's bare name opens its first device.\n";
  const std::string escl = "escl:http://127.0.0.1:" + std::to_string(server_->Port());
  const struct {
    const char* rule;
    std::string options;  // of the scan line, before its redirection
    std::string shown;    // from the status line to the line about the image
    bool escl = false;    // sane-backends' escl backend configured too
  } rows[] = {
      {"access denied: the permissions, and no list or alias",
       "-d fakeusb:missing.xml",
       "exit status 1 (the scanner could not be opened, or an option was not accepted)\n"
       "cmd.exe:     scanimage could not open the scanner \"fakeusb:missing.xml\": Access to resource has been "
       "denied.\n"
       "cmd.exe:     " + std::string(Denied)},
      {"busy: another program holds it",
       "-d airscan:e4:busy -x 20 -y 20",
       "exit status 3 (the scanner is busy)\n"
       "cmd.exe:     Another program holds the scanner: another scan program, or a saned serving it to the network "
       "(on a network scanner, another computer or the scanner's own panel). Close it or wait until its scan has "
       "ended, then scan again.\n"},
      {"an unknown name: the list, and the way to reach the name that cannot be typed",
       "-d test:9",
       "exit status 1 (the scanner could not be opened, or an option was not accepted)\n"
       "cmd.exe:     scanimage could not open the scanner \"test:9\": Invalid argument.\n" + list + blankFreeName},
      {"a name with blanks: a blank-free name in airscan.conf, or the bare backend",
       "-d airscan:e3:Office MFP 4100",
       "exit status 1 (the scanner could not be opened, or an option was not accepted)\n"
       "cmd.exe:     scanimage could not open the scanner \"airscan:e3:Office\": Invalid argument.\n" + list +
           "cmd.exe:     \"airscan:e3:Office\" is the start of the device \"airscan:e3:Office MFP 4100\": the scan "
           "line ends a name at its first blank.\n" + blankFreeName},
      {"a refused mode: the modes the device offers",
       "-d airscan:e0:mfp --mode lineart -x 20 -y 20",
       "exit status 1 (the scanner could not be opened, or an option was not accepted)\n"
       "cmd.exe:     The scanner accepts --mode Color|Gray\n"},
      {"an option the device lacks: the speed is left out in Morvid",
       "-d test:0 --speed 2",
       "exit status 1 (the scanner could not be opened, or an option was not accepted)\n"
       "cmd.exe:     This scanner has no --speed option: set Speed to 0 in Morvid\n"},
      {"a start refused: the settings, and the other backend for an escl device",
       "-d " + escl + " -x 20 -y 20",
       "exit status 4 (the scanner refused to start with these settings)\n"
       "cmd.exe:     Try another mode or resolution, or a smaller area.\n"
       "cmd.exe:     SANE's airscan backend reaches the same network scanner another way: type \"airscan\" as the "
       "Scanner, or an airscan: name that scanimage -L lists.\n",
       true},
  };
  const std::string image = Os2(directory_ / "advice.pnm");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rule);
    setenv("SANE_CONFIG_DIR", Config(row.escl).c_str(), 1);
    const Outcome outcome = Run("scanimage " + row.options + " > " + image);
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(outcome.err.find("cmd.exe:   scanimage: " + row.shown + "cmd.exe:   " + image + " was not made"),
              std::string::npos)
        << outcome.err;
  }
}

}  // namespace
