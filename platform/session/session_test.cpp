#include "platform/session/session.h"

#include <gtest/gtest.h>

#include "testsupport/run_program.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using testsupport::Os2;

using testsupport::ReadFile;

class SessionTest : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("morvid-session-" + std::to_string(getpid()));
    fs::create_directories(directory_);
    savedPath_ = std::getenv("PATH");
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    fs::remove_all(directory_);
  }

  fs::path directory_;
  std::string savedPath_;
};

TEST_F(SessionTest, FindsTheCommandProcessorFromTheTestsDirectory) {
  const auto processor = platform::FindSessionProgram("cmd.exe");
  ASSERT_TRUE(processor.has_value());
  EXPECT_TRUE(fs::equivalent(*processor, fs::path(MORVID_TEST_BIN_DIR) / "cmd.exe"));
  EXPECT_FALSE(platform::FindSessionProgram("no-such-program.exe").has_value());
}

TEST_F(SessionTest, WithoutADisplayTheProcessorRunsWithoutAWindow) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  const fs::path script = directory_ / "DoScan.cmd";
  const fs::path done = directory_ / "done";
  std::ofstream(script) << "touch " << Os2(done) << "\r\n";
  const auto processor = platform::FindSessionProgram("cmd.exe");
  ASSERT_TRUE(processor.has_value());

  const auto window = platform::StartSession(*processor, "cmd.exe", " /c " + Os2(script));
  ASSERT_EQ(window, platform::SessionWindow::None);
  platform::WaitForLastSession();
  EXPECT_TRUE(fs::exists(done));
}

TEST_F(SessionTest, TheTerminalGetsTitleProgramAndTheArgumentTextWhole) {
  // A terminal that only writes down how it was called.
  const fs::path fakeTerminal = directory_ / "x-terminal-emulator";
  const fs::path record = directory_ / "record";
  std::ofstream(fakeTerminal) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record.string()
                              << "'\n";
  fs::permissions(fakeTerminal, fs::perms::owner_all);
  setenv("PATH", directory_.c_str(), 1);
  setenv("DISPLAY", ":99", 1);

  const auto window = platform::StartSession("/opt/cmd.exe", "cmd.exe", " /k C:\\a b\\DoScan.cmd");
  ASSERT_EQ(window, platform::SessionWindow::Terminal);
  platform::WaitForLastSession();
  EXPECT_EQ(ReadFile(record), "-T\ncmd.exe\n-e\n/opt/cmd.exe\n /k C:\\a b\\DoScan.cmd\n");
}

TEST_F(SessionTest, NothingStartedIsReported) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_FALSE(platform::StartSession((directory_ / "missing").string(), "cmd.exe", " /c x").has_value());
}

}  // namespace
