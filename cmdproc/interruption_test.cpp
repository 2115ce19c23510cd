// A scan that does not end well leaves the name as it was: cmd.exe on a
// pseudo-terminal, as its window runs it, with the real scanimage on SANE's
// test device, interrupted in each way a user or the desktop can.
#include "testsupport/run_in_terminal.h"
#include "testsupport/run_program.h"
#include "testsupport/scanimage_folder.h"
#include "testsupport/temp_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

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

  // DoScan.cmd as Morvid writes it, scanning slowly (a piece each 0.2 s)
  // from `device` into `image`.
  std::string Script(const std::string& device, const fs::path& image) {
    const fs::path script = directory_ / "sane bin" / "DoScan.cmd";
    std::ofstream(script, std::ios::binary)
        << "CD " << Os2(directory_ / "sane bin").substr(2) << "\r\n"
        << "scanimage -d " << device << " --mode Gray --read-delay=yes --read-delay-duration=200000 "
        << "-x 100 -y 100 --resolution 200 > " << Os2(image) << "\r\n";
    return Os2(script);
  }

  // Nothing but the old file, or nothing, under the name; no new file left.
  void ExpectNameAsBefore(const fs::path& image, const std::string& oldBytes) {
    if (oldBytes.empty()) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(image)));
    } else {
      EXPECT_EQ(ReadFile(image), oldBytes);
    }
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

}  // namespace
