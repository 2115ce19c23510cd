// A scan that does not end well leaves the name as it was: cmd.exe on a
// pseudo-terminal, as its window runs it, with the real scanimage on SANE's
// test device, interrupted in each way a user or the desktop can.
#include "platform/process.h"
#include "platform/unique_fd.h"
#include "testsupport/run_in_terminal.h"
#include "testsupport/run_program.h"
#include "testsupport/scanimage_folder.h"
#include "testsupport/temp_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::Os2;
using testsupport::ReadFile;
using testsupport::TerminalSession;

enum class Interruption { WindowClosed, CtrlC, ScanimageKilled, ScannerMissing };

struct Row {
  const char* name;
  Interruption interruption;
  const char* told;  // what the window shows; empty when it is gone
};

const Row Rows[] = {
    {"the window closed", Interruption::WindowClosed, ""},
    {"Ctrl+C", Interruption::CtrlC, "scanimage was cancelled from the keyboard"},
    {"scanimage killed", Interruption::ScanimageKilled, "scanimage: ended by signal 9"},
    {"no such scanner", Interruption::ScannerMissing, "scanimage could not open the scanner \"test:9\""},
};

// True when the process `pid` ends within `limit`, whoever its parent is
// by then; it is watched from before it could have ended.
class EndWatch {
 public:
  explicit EndWatch(pid_t pid) : ended_(platform::OpenProcessDescriptor(pid)) {}
  bool EndsWithin(std::chrono::milliseconds limit) const {
    pollfd watched{ended_.Get(), POLLIN, 0};
    return ended_ && poll(&watched, 1, static_cast<int>(limit.count())) == 1;
  }

 private:
  platform::UniqueFd ended_;
};

pid_t ChildOf(pid_t parent) {
  const std::string children = ReadFile("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  return children.empty() ? -1 : static_cast<pid_t>(std::stol(children));
}

class InterruptionTest : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = testsupport::MakeTempDirectory("morvid interrupted ");
    testsupport::MakeScanimageFolder(directory_ / "sane bin");
  }
  void TearDown() override { fs::remove_all(directory_); }

  // DoScan.cmd as Morvid writes it, scanning slowly (a piece each
  // `pieceMicroseconds`, about ten pieces) from `device` into `image`.
  std::string Script(const std::string& device, const fs::path& image, int pieceMicroseconds = 200000) {
    const fs::path script = directory_ / "sane bin" / "DoScan.cmd";
    std::ofstream(script, std::ios::binary)
        << "CD " << Os2(directory_ / "sane bin").substr(2) << "\r\n"
        << "scanimage -d " << device << " --mode Gray --read-delay=yes --read-delay-duration=" << pieceMicroseconds
        << " -x 100 -y 100 --resolution 200 > " << Os2(image) << "\r\n";
    return Os2(script);
  }

  // Nothing but the old file, or nothing, under the name; no new file left.
  void ExpectNameAsBefore(const fs::path& image, const std::string& oldBytes) {
    if (oldBytes.empty()) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(image)));
    } else {
      EXPECT_EQ(ReadFile(image), oldBytes);
    }
    ExpectNoNewFileLeft(image);
  }
  void ExpectNoNewFileLeft(const fs::path& image) {
    for (const auto& entry : fs::directory_iterator(image.parent_path()))
      EXPECT_FALSE(entry.path().filename().string().starts_with("." + image.filename().string()))
          << entry.path() << " was left behind";
  }

  fs::path directory_;
};

TEST_F(InterruptionTest, AScanThatDoesNotEndWellLeavesTheNameAsItWasAndNothingRunning) {
  for (const Row& row : Rows) {
    for (const std::string& oldBytes : {std::string(), std::string("P5\n1 1\n255\n\x7f", 12)}) {
      SCOPED_TRACE(std::string(row.name) + (oldBytes.empty() ? ", new name" : ", existing file"));
      const fs::path image = directory_ / "page 1.pnm";
      fs::remove(image);
      if (!oldBytes.empty()) std::ofstream(image, std::ios::binary) << oldBytes;
      const bool missing = row.interruption == Interruption::ScannerMissing;

      TerminalSession session(fs::path(MORVID_TEST_BIN_DIR) / "cmd.exe",
                              {" /c " + Script(missing ? "test:9" : "test:0", image)}, directory_);
      if (!missing) {
        ASSERT_TRUE(session.WaitFor("Scanning:"));
      }
      switch (row.interruption) {
        case Interruption::WindowClosed: session.Close(); break;
        case Interruption::CtrlC: session.Type("\x03"); break;
        case Interruption::ScanimageKilled: kill(ChildOf(session.Pid()), SIGKILL); break;
        case Interruption::ScannerMissing: break;
      }
      if (row.interruption != Interruption::WindowClosed) {
        // The window stays, with what happened, until Enter.
        ASSERT_TRUE(session.WaitFor("Press Enter to close this window."));
        EXPECT_NE(session.Shown().find(row.told), std::string::npos) << session.Shown();
        const std::string kept =
            Os2(image) + (oldBytes.empty() ? " was not made" : " keeps what it held before");
        EXPECT_NE(session.Shown().find(kept), std::string::npos) << session.Shown();
        session.Type("\n");
      }
      EXPECT_NE(session.Wait(), 0);
      // The processor led its own process group: nothing of it is left.
      EXPECT_EQ(kill(-session.Pid(), 0), -1);
      EXPECT_EQ(errno, ESRCH);
      ExpectNameAsBefore(image, oldBytes);
    }
  }
}

// Killed outright, cmd.exe cleans nothing up: the kernel ends its scan,
// which would otherwise go on holding the scanner, and the next run writing
// the same name removes the new file the dead one left.
TEST_F(InterruptionTest, AProcessorKilledOutrightLeavesNoScanRunningAndTheNextRunNoNewFile) {
  const fs::path image = directory_ / "page 1.pnm";
  {
    // About five seconds of scanning: far longer than it may outlive cmd.exe.
    TerminalSession session(fs::path(MORVID_TEST_BIN_DIR) / "cmd.exe", {" /c " + Script("test:0", image, 500000)},
                            directory_);
    ASSERT_TRUE(session.WaitFor("Scanning:"));
    const pid_t scanimage = ChildOf(session.Pid());
    ASSERT_GT(scanimage, 0);
    const EndWatch scan(scanimage);
    kill(session.Pid(), SIGKILL);
    EXPECT_TRUE(scan.EndsWithin(std::chrono::seconds(1))) << "scanimage outlived cmd.exe";
    EXPECT_EQ(session.Wait(), -1);
  }
  const testsupport::Outcome next = testsupport::RunInTerminal(
      fs::path(MORVID_TEST_BIN_DIR) / "cmd.exe", {" /c " + Script("test:0", image, 0)}, directory_);
  EXPECT_EQ(next.status, 0) << next.out;
  ASSERT_TRUE(fs::exists(image)) << next.out;
  ExpectNoNewFileLeft(image);
}

// A "scanimage" that ignores the polite request to end and the hang-up,
// and has started a helper that holds its error output (which cmd.exe
// reads) and ignores them too. The window closes: both are gone after the
// grace period, and so is cmd.exe, which waits for neither beyond it.
TEST_F(InterruptionTest, AClosedWindowEndsTheProgramsWholeGroupWithinTheGracePeriod) {
  const fs::path fakeFolder = directory_ / "fake bin";
  fs::create_directories(fakeFolder);
  std::ofstream(fakeFolder / "scanimage") << "#!/bin/sh\n"
                                             "trap '' TERM HUP\n"
                                             "sleep 600 &\n"
                                             "echo \"helper $! holds on\"\n"
                                             "wait\n";
  fs::permissions(fakeFolder / "scanimage", fs::perms::owner_all);
  const fs::path script = directory_ / "Hold.cmd";
  std::ofstream(script, std::ios::binary) << "CD " << Os2(fakeFolder).substr(2) << "\r\nscanimage\r\n";

  TerminalSession session(fs::path(MORVID_TEST_BIN_DIR) / "cmd.exe", {" /c " + Os2(script)}, directory_);
  ASSERT_TRUE(session.WaitFor(" holds on"));
  const std::string& shown = session.Shown();
  const std::size_t said = shown.rfind("helper ", shown.find(" holds on"));
  ASSERT_NE(said, std::string::npos) << shown;
  const pid_t helper = static_cast<pid_t>(std::stol(shown.substr(said + 7)));
  const pid_t program = ChildOf(session.Pid());
  ASSERT_GT(program, 0);
  ASSERT_GT(helper, 0);
  EXPECT_EQ(getpgid(program), program) << "the program leads a group of its own";
  EXPECT_EQ(getpgid(helper), program) << "the helper is in the program's group";
  const EndWatch programEnd(program);
  const EndWatch helperEnd(helper);

  const auto closed = std::chrono::steady_clock::now();
  session.Close();
  EXPECT_EQ(session.Wait(std::chrono::seconds(20)), -1);
  const auto took = std::chrono::steady_clock::now() - closed;
  EXPECT_LT(took, std::chrono::milliseconds(6500)) << "cmd.exe ended after the 5 s grace period and a little";
  EXPECT_TRUE(programEnd.EndsWithin(std::chrono::seconds(1)));
  EXPECT_TRUE(helperEnd.EndsWithin(std::chrono::seconds(1))) << "the helper outlived the grace period";
}

// In a group of its own, a program would be stopped for reading the
// terminal: it is given the terminal, as under a shell, and cmd.exe takes
// it back for its prompt once the program has ended.
TEST_F(InterruptionTest, AProgramThatReadsTheTerminalGetsItAndGivesItBack) {
  TerminalSession session(fs::path(MORVID_TEST_BIN_DIR) / "cmd.exe", {" /k"}, directory_);
  const std::string prompt = "[" + Os2(directory_) + "] ";
  ASSERT_TRUE(session.WaitFor(prompt));
  session.Type("/bin/cat\r");
  session.Type("typed for cat\r");
  // The terminal's echo, then cat's copy.
  ASSERT_TRUE(session.WaitFor("typed for cat\r\ntyped for cat\r\n", std::chrono::seconds(10)));
  session.Type("\x04");
  ASSERT_TRUE(session.WaitFor("typed for cat\r\n" + prompt, std::chrono::seconds(10)));
  session.Type("exit\r");
  EXPECT_EQ(session.Wait(std::chrono::seconds(10)), 0) << session.Shown();
}

}  // namespace
