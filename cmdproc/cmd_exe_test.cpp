// cmd.exe itself, run as the session runs it, on real scripts in a
// temporary directory whose name has a blank in it.
#include "core/counted_string.h"
#include "core/scan_command.h"
#include "core/scan_script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Os2(const fs::path& path) {
  std::string name = "C:" + path.string();
  for (char& c : name)
    if (c == '/') c = '\\';
  return name;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `arguments` in `directory`, standard input from the
// text `input`, and collects what it wrote.
Outcome RunProgram(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& directory,
            const std::string& input = "") {
  const fs::path inFile = directory / ".in", outFile = directory / ".out", errFile = directory / ".err";
  std::ofstream(inFile) << input;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inFile.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<std::string> all{program.string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  Outcome outcome;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  outcome.out = ReadFile(outFile);
  outcome.err = ReadFile(errFile);
  return outcome;
}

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
    const fs::path script = directory_ / "Test.cmd";
    std::ofstream(script, std::ios::binary) << text;
    return RunProgram(bin_ / "cmd.exe", {" " + switchText + " " + Os2(script)}, directory_, input);
  }

  fs::path bin_;
  fs::path directory_;
};

// The pixel count of `millimetres` at `dpi`, as the test device gives it,
// after checking that the edge lies inside the device's range for it.
int PixelsAlong(const std::string& options, const std::string& offsetOption, const std::string& lengthOption,
                int offset, int length, int dpi) {
  const std::regex range("\\s" + lengthOption + " (\\d+)\\.\\.(\\d+)mm");
  std::smatch match;
  EXPECT_TRUE(std::regex_search(options, match, range)) << lengthOption;
  const std::regex offsetRange("\\s" + offsetOption + " (\\d+)\\.\\.(\\d+)mm");
  std::smatch offsetMatch;
  EXPECT_TRUE(std::regex_search(options, offsetMatch, offsetRange)) << offsetOption;
  EXPECT_LE(offset + length, std::stoi(match[2])) << "the scan area must lie on the device";
  return static_cast<int>(std::floor(length * dpi / 25.4));
}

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
  const std::string pnm = ReadFile(image);
  std::smatch header;
  ASSERT_TRUE(std::regex_search(pnm, header, std::regex("^P5\n(#[^\n]*\n)*(\\d+) (\\d+)\n255\n")));
  EXPECT_EQ(std::stoi(header[2]), width);
  EXPECT_EQ(std::stoi(header[3]), height);
  EXPECT_EQ(pnm.size(), header.length(0) + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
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
  fs::create_symlink(bin_ / "scanimage.exe", directory_ / "scanimage.exe");
  const Outcome outcome = RunScript("scanimage -d nosuch:0 > out.pnm\r\n");
  EXPECT_NE(outcome.status, 0);
  EXPECT_NE(outcome.err.find("cmd.exe:   scanimage: exit status " + std::to_string(outcome.status) + " ("),
            std::string::npos)
      << outcome.err;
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
