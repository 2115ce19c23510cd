// cmd.exe itself, run as the session runs it, on real scripts in a
// temporary directory whose name has a blank in it.
#include "core/counted_string.h"
#include "core/scan_command.h"
#include "core/scan_script.h"
#include "testsupport/run_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using testsupport::Os2;

using testsupport::Outcome;
using testsupport::PixelsAlong;
using testsupport::ReadFile;
using testsupport::RunProgram;

class CmdExeTest : public testing::Test {
 protected:
  void SetUp() override {
    bin_ = MORVID_TEST_BIN_DIR;
    directory_ = fs::temp_directory_path() / ("morvid cmd " + std::to_string(getpid()));
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  // Writes the script and runs "cmd.exe <switch> <script>" in the temporary
  // directory, the argument text handed over whole as the launcher does.
  Outcome RunScript(const std::string& text, const std::string& switchText = "/c", const std::string& input = "") {
    return RunProgram(bin_ / "cmd.exe", {" " + switchText + " " + Os2(WriteScript(text))}, directory_, input);
  }

  // The same under a file-size limit of `bytes`, set by prlimit.
  Outcome RunScriptWithFileSizeLimit(const std::string& text, std::size_t bytes) {
    const fs::path script = WriteScript(text);
    return RunProgram("/usr/bin/prlimit",
                      {"--fsize=" + std::to_string(bytes), "--", (bin_ / "cmd.exe").string(), "/c " + Os2(script)},
                      directory_);
  }

  fs::path WriteScript(const std::string& text) {
    const fs::path script = directory_ / "Test.cmd";
    std::ofstream(script, std::ios::binary) << text;
    return script;
  }

  void LinkScanimage() { fs::create_symlink(bin_ / "scanimage.exe", directory_ / "scanimage.exe"); }

  fs::path bin_;
  fs::path directory_;
};

TEST_F(CmdExeTest, ARealScanWritesAPnmImageOfTheExpectedSize) {
  // The program's directory, as a user would have it: scanimage.exe in it.
  const fs::path saneDir = directory_ / "sane bin";
  fs::create_directories(saneDir);
  fs::create_symlink(bin_ / "scanimage.exe", saneDir / "scanimage.exe");
  const fs::path image = directory_ / "dir with blank" / "out.pnm";
  fs::create_directories(image.parent_path());

  morvid::CountedString<8> mode;
  const auto command = morvid::BuildScanCommand("test:0", "0", "100", "10", "20", "110", "70", 1, Os2(image), mode);
  ASSERT_EQ(command.text, "scanimage -d test:0 --mode gray -l 10 -t 20 -x 100 -y 50 --resolution 100 > " + Os2(image));
  const std::string saneDirName = Os2(saneDir) + "\\";
  const auto script = morvid::ComposeScanScript("C:", saneDirName.substr(2, saneDirName.size() - 3), saneDirName,
                                                command.text, false, "", Os2(image));
  ASSERT_TRUE(morvid::WriteScanScript(script));

  const Outcome outcome =
      RunProgram(bin_ / "cmd.exe", {morvid::ScanSessionArguments(saneDirName, true).text}, directory_);
  EXPECT_EQ(outcome.status, 0) << outcome.err;

  const std::string options = RunProgram(bin_ / "scanimage.exe", {"-d", "test:0", "-A"}, directory_).out;
  const int width = PixelsAlong(options, "-l", "-x", 10, 100, 100);
  const int height = PixelsAlong(options, "-t", "-y", 20, 50, 100);
  const auto pnm = testsupport::ReadPnm(image);
  ASSERT_TRUE(pnm);
  EXPECT_EQ(pnm->width, width);
  EXPECT_EQ(pnm->height, height);
  EXPECT_TRUE(pnm->complete);
}

// About 155 kB of grey image: more than any of the limits below.
constexpr const char* LargeScan = "scanimage -d test:0 --mode gray -x 100 -y 100 --resolution 100 > ";

TEST_F(CmdExeTest, OutputThatCannotBeWrittenWholeIsAFailureWithTheRealReason) {
  // scanimage itself exits 0 on these; only the processor can tell.
  LinkScanimage();
  struct Row {
    const char* rule;
    std::string target;
    std::size_t fileSizeLimit;  // 0: none
    std::string reason;
  };
  const Row rows[] = {
      {"a full disk", "C:\\dev\\full", 0, "No space left on device"},
      {"a file-size limit", "cut.pnm", 65536, "File too large"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    const std::string script = std::string(LargeScan) + row.target + "\r\n";
    const Outcome outcome = row.fileSizeLimit == 0 ? RunScript(script) : RunScriptWithFileSizeLimit(script, row.fileSizeLimit);
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(outcome.err.find("cmd.exe: cannot write " + row.target + ": " + row.reason), std::string::npos) << outcome.err;
  }
  EXPECT_EQ(fs::file_size(directory_ / "cut.pnm"), 65536u);
}

TEST_F(CmdExeTest, AFullSmallFileSystemIsAFailureWithTheRealReason) {
  const fs::path small = directory_ / "small";
  fs::create_directories(small);
  if (mount("morvid", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "no small tmpfs here (mount: " << std::strerror(errno) << "); /dev/full covers a full disk";
  }
  LinkScanimage();
  const Outcome outcome = RunScript(std::string(LargeScan) + "small\\page.pnm\r\n");
  const auto written = fs::file_size(small / "page.pnm");
  umount2(small.c_str(), MNT_DETACH);
  EXPECT_NE(outcome.status, 0);
  EXPECT_NE(outcome.err.find("cmd.exe: cannot write small\\page.pnm: No space left on device; only " +
                             std::to_string(written) + " bytes were written"),
            std::string::npos)
      << outcome.err;
}

TEST_F(CmdExeTest, AppendingKeepsWhatTheFileHeld) {
  const Outcome outcome = RunScript("set MORVID_PROBE=one\r\nprintenv MORVID_PROBE >> log.txt\r\n"
                                    "set MORVID_PROBE=two\r\nprintenv MORVID_PROBE >> log.txt\r\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ReadFile(directory_ / "log.txt"), "one\ntwo\n");
}

TEST_F(CmdExeTest, SetReachesTheProgramsStartedAfterIt) {
  // LF line ends here; the other scripts use CR LF.
  const Outcome outcome = RunScript(
      "set MORVID_PROBE=a b;c\n"
      "\n"
      "START /C /B printenv MORVID_PROBE > probe.txt\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ReadFile(directory_ / "probe.txt"), "a b;c\n");
}

TEST_F(CmdExeTest, EachFailureIsToldAndTheNextLineStillRuns) {
  fs::create_directories(directory_ / "sub");
  const Outcome outcome = RunScript(
      "nosuchprogram x\r\n"
      "printenv HOME > C:\\no such dir\\out.txt\r\n"
      "E:\r\n"
      "CD missing\r\n"
      "CD sub\r\n"
      "touch after\r\n");
  EXPECT_TRUE(fs::exists(directory_ / "sub" / "after"));
  EXPECT_EQ(outcome.status, 0);
  const std::string messages[] = {
      "cmd.exe: nosuchprogram: program not found\n",
      "cmd.exe: cannot open C:\\no such dir\\out.txt: No such file or directory\n",
      "cmd.exe: drive E: is not ready\n",
      "cmd.exe: cannot change to directory missing: No such file or directory\n",
      "cmd.exe: the script did not run cleanly:\n",
      "cmd.exe:   nosuchprogram: program not found\n",
  };
  for (const std::string& message : messages) EXPECT_NE(outcome.err.find(message), std::string::npos) << message;
}

TEST_F(CmdExeTest, ShellCharactersStartNothing) {
  const Outcome outcome = RunScript("printenv HOME > a.pnm & touch pwned\r\necho `touch pwned2` $(touch pwned3) ; x\r\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(fs::exists(directory_ / "a.pnm & touch pwned"));
  EXPECT_EQ(outcome.out, "`touch pwned2` $(touch pwned3) ; x\n");
  for (const char* name : {"pwned", "pwned2", "pwned3", "a.pnm"}) EXPECT_FALSE(fs::exists(directory_ / name)) << name;
}

TEST_F(CmdExeTest, KeepSwitchReadsCommandsUnderAPromptUntilExit) {
  const Outcome outcome = RunScript("touch from-script\r\n", "/K", "touch typed\nexit\ntouch never\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(fs::exists(directory_ / "from-script"));
  EXPECT_TRUE(fs::exists(directory_ / "typed"));
  EXPECT_FALSE(fs::exists(directory_ / "never"));
  EXPECT_EQ(outcome.out, "[" + Os2(directory_) + "] [" + Os2(directory_) + "] ");
}

TEST_F(CmdExeTest, AFailedScanIsReportedWithItsStatusAndMeaning) {
  LinkScanimage();
  const Outcome outcome = RunScript("scanimage -d nosuch:0 > out.pnm\r\n");
  EXPECT_NE(outcome.status, 0);
  EXPECT_NE(outcome.err.find("cmd.exe:   scanimage: exit status " + std::to_string(outcome.status) + " ("),
            std::string::npos)
      << outcome.err;
}

TEST_F(CmdExeTest, AFailedScanStaysOnScreenWithTheKeepSwitch) {
  LinkScanimage();
  const Outcome outcome = RunScript("scanimage -d nosuch:0 > out.pnm\r\n", "/k", "exit\n");
  EXPECT_NE(outcome.err.find("open of device nosuch:0 failed"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.out, "[" + Os2(directory_) + "] ");  // the prompt: the window is kept for the user
}

TEST_F(CmdExeTest, ACommandScriptFoundByNameRunsInThisProcessor) {
  std::ofstream(directory_ / "inner.cmd", std::ios::binary) << "SET MORVID_INNER=1\r\nCD sub\r\n";
  fs::create_directories(directory_ / "sub");
  const Outcome outcome = RunScript("inner\r\nprintenv MORVID_INNER > seen.txt\r\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ReadFile(directory_ / "sub" / "seen.txt"), "1\n");
}

TEST_F(CmdExeTest, AnyOtherSwitchIsRefused) {
  const Outcome outcome = RunProgram(bin_ / "cmd.exe", {"/x", "script"}, directory_);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "cmd.exe: start with /c or /k and a script name, not: /x script\n");
}

}  // namespace
