#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testsupport/temp_directory.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class Process : public ::testing::Test {
 protected:
  void SetUp() override { directory_ = testsupport::MakeTempDirectory("morvid-process-"); }
  void TearDown() override { fs::remove_all(directory_); }

  // Runs `start` with its standard output into a file, and returns the
  // file's text, after checking that the program ended with status 0.
  std::string OutputOf(ProcessStart start) const {
    const fs::path file = directory_ / "out";
    const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(out, 0);
    start.replacements.push_back({STDOUT_FILENO, out});
    const StartedProcess child = StartProcess(start);
    close(out);
    EXPECT_GT(child.pid, 0) << std::strerror(child.error);
    const std::optional<int> status = WaitForExit(child.pid);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path directory_;
};

TEST_F(Process, AdditionsGoOverOurEnvironmentAndTheRestIsKept) {
  setenv("MORVID_PROCESS_REPLACED", "ours", 1);
  setenv("MORVID_PROCESS_KEPT", "ours", 1);
  ProcessStart start{"/usr/bin/env", {"env"}};
  start.extraEnvironment = {"MORVID_PROCESS_REPLACED=theirs", "MORVID_PROCESS_NEW=a=b"};
  const std::string environment = "\n" + OutputOf(start);
  unsetenv("MORVID_PROCESS_REPLACED");
  unsetenv("MORVID_PROCESS_KEPT");
  EXPECT_NE(environment.find("\nMORVID_PROCESS_REPLACED=theirs\n"), std::string::npos) << environment;
  EXPECT_EQ(environment.find("MORVID_PROCESS_REPLACED=ours"), std::string::npos) << environment;
  EXPECT_NE(environment.find("\nMORVID_PROCESS_KEPT=ours\n"), std::string::npos) << environment;
  EXPECT_NE(environment.find("\nMORVID_PROCESS_NEW=a=b\n"), std::string::npos) << environment;
}

TEST_F(Process, RunsInTheFolderItIsGivenWithInputFromNull) {
  ProcessStart pwd{"/bin/pwd", {"pwd", "-P"}};
  pwd.directory = directory_.string();
  EXPECT_EQ(OutputOf(pwd), fs::canonical(directory_).string() + "\n");
  ProcessStart cat{"/bin/cat", {"cat"}};
  cat.nullStreams.push_back(STDIN_FILENO);
  EXPECT_EQ(OutputOf(cat), "");
}

TEST_F(Process, AFailedStartIsToldByTheCall) {
  const StartedProcess child = StartProcess({(directory_ / "missing").string(), {"missing"}});
  EXPECT_EQ(child.pid, -1);
  EXPECT_EQ(child.error, ENOENT);
}

// An ignored signal stays ignored across exec unless it is put back.
TEST_F(Process, SignalsAskedForAreBackAtTheirDefaults) {
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGUSR1, &ignore, &previous);
  int ready[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  // cat blocks on the pipe we hold, so it is there to be signalled.
  ProcessStart start{"/bin/cat", {"cat"}};
  start.replacements = {{STDIN_FILENO, ready[0]}};
  start.defaultSignals.push_back(SIGUSR1);
  start.grouping = ProcessStart::Grouping::NewGroup;
  const StartedProcess child = StartProcess(start);
  sigaction(SIGUSR1, &previous, nullptr);
  close(ready[0]);
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(getpgid(child.pid), child.pid);
  kill(child.pid, SIGUSR1);
  const std::optional<int> status = WaitForExit(child.pid);
  close(ready[1]);
  ASSERT_TRUE(status);
  EXPECT_EQ(EndDescription(*status), "ended by signal 10 (User defined signal 1)");
}

// The wait ends only because the tick closes the program's input.
TEST_F(Process, TheTickRunsWhileTheWaitLasts) {
  int input[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  ProcessStart start{"/bin/cat", {"cat"}};
  start.replacements = {{STDIN_FILENO, input[0]}};
  const StartedProcess child = StartProcess(start);
  close(input[0]);
  ASSERT_GT(child.pid, 0);
  int ticks = 0;
  const std::optional<int> status = WaitForExit(child.pid, [&] {
    if (++ticks == 1) close(input[1]);
  });
  ASSERT_TRUE(status);
  EXPECT_GE(ticks, 1);
  EXPECT_EQ(EndDescription(*status), "exit status 0");
}

TEST(ProcessEnd, IsDescribedForPeople) {
  const struct {
    int waitStatus;
    const char* description;
  } cases[] = {
      {W_EXITCODE(0, 0), "exit status 0"},
      {W_EXITCODE(3, 0), "exit status 3"},
      {W_EXITCODE(0, SIGKILL), "ended by signal 9 (Killed)"},
      {W_EXITCODE(0, SIGPIPE), "ended by signal 13 (Broken pipe)"},
  };
  for (const auto& row : cases) EXPECT_EQ(EndDescription(row.waitStatus), row.description);
}

TEST_F(Process, FindProgramTakesTheFirstExecutableFileByItsBareName) {
  const fs::path first = directory_ / "first", second = directory_ / "second";
  fs::create_directories(first / "folder");
  fs::create_directories(second / "folder");
  const auto make = [](const fs::path& path, fs::perms permissions) {
    std::ofstream(path) << "#!/bin/true\n";
    fs::permissions(path, permissions);
  };
  constexpr fs::perms executable = fs::perms::owner_all;
  constexpr fs::perms plain = fs::perms::owner_read | fs::perms::owner_write;
  make(first / "plain", plain);
  make(second / "plain", executable);
  make(second / "tool", executable);
  make(first / "both", executable);
  make(second / "both", executable);
  make(second / "folder" / "inner", executable);
  fs::create_symlink(second / "tool", first / "link");
  const std::vector<std::string> directories = {(directory_ / "missing").string(), first.string() + "/./",
                                                second.string()};
  const struct {
    std::string name;
    std::optional<fs::path> found;
  } cases[] = {
      {"both", first / "both"},          // the first directory wins
      {"plain", second / "plain"},       // one we may not execute is passed over
      {"folder", std::nullopt},          // a folder is not a program
      {"link", first / "link"},          // a link to a program is found under its own name
      {"folder/inner", std::nullopt},    // a name with a folder in it is not looked for
      {"", std::nullopt},
      {"absent", std::nullopt},
  };
  for (const auto& row : cases) {
    const std::optional<std::string> found = FindProgram(directories, row.name);
    EXPECT_EQ(found, row.found ? std::optional(row.found->string()) : std::nullopt) << row.name;
  }
}

TEST(WriteAll, WritesEverythingOrTellsItFailed) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  EXPECT_TRUE(WriteAll(ends[1], "whole\n"));
  close(ends[1]);
  char buffer[16] = {};
  EXPECT_EQ(read(ends[0], buffer, sizeof buffer), 6);
  close(ends[0]);

  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_FALSE(WriteAll(full, "lost"));
  close(full);
}

}  // namespace
}  // namespace platform
