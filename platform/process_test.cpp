#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/starters_signal_state.h"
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

// Each start below is made both ways: for a program that may outlive us,
// and for one the kernel ends with us.
constexpr bool BothWays[] = {false, true};

TEST_F(Process, AdditionsGoOverOurEnvironmentAndTheRestIsKept) {
  setenv("MORVID_PROCESS_REPLACED", "ours", 1);
  setenv("MORVID_PROCESS_KEPT", "ours", 1);
  for (const bool endsWithParent : BothWays) {
    SCOPED_TRACE(endsWithParent ? "ends with us" : "may outlive us");
    ProcessStart start{"/usr/bin/env", {"env"}};
    start.extraEnvironment = {"MORVID_PROCESS_REPLACED=theirs", "MORVID_PROCESS_NEW=a=b"};
    start.endsWithParent = endsWithParent;
    const std::string environment = "\n" + OutputOf(start);
    EXPECT_NE(environment.find("\nMORVID_PROCESS_REPLACED=theirs\n"), std::string::npos) << environment;
    EXPECT_EQ(environment.find("MORVID_PROCESS_REPLACED=ours"), std::string::npos) << environment;
    EXPECT_NE(environment.find("\nMORVID_PROCESS_KEPT=ours\n"), std::string::npos) << environment;
    EXPECT_NE(environment.find("\nMORVID_PROCESS_NEW=a=b\n"), std::string::npos) << environment;
  }
  unsetenv("MORVID_PROCESS_REPLACED");
  unsetenv("MORVID_PROCESS_KEPT");
}

TEST_F(Process, RunsInTheFolderItIsGivenWithInputFromNull) {
  for (const bool endsWithParent : BothWays) {
    SCOPED_TRACE(endsWithParent ? "ends with us" : "may outlive us");
    ProcessStart pwd{"/bin/pwd", {"pwd", "-P"}};
    pwd.directory = directory_.string();
    pwd.endsWithParent = endsWithParent;
    EXPECT_EQ(OutputOf(pwd), fs::canonical(directory_).string() + "\n");
    ProcessStart cat{"/bin/cat", {"cat"}};
    cat.nullStreams.push_back(STDIN_FILENO);
    cat.endsWithParent = endsWithParent;
    EXPECT_EQ(OutputOf(cat), "");
  }
}

TEST_F(Process, AFailedStartIsToldByTheCall) {
  for (const bool endsWithParent : BothWays) {
    SCOPED_TRACE(endsWithParent ? "ends with us" : "may outlive us");
    ProcessStart start{(directory_ / "missing").string(), {"missing"}};
    start.endsWithParent = endsWithParent;
    const StartedProcess missing = StartProcess(start);
    EXPECT_EQ(missing.pid, -1);
    EXPECT_EQ(missing.error, ENOENT);
    start = {"/bin/true", {"true"}};
    start.directory = (directory_ / "missing").string();
    start.endsWithParent = endsWithParent;
    const StartedProcess nowhere = StartProcess(start);
    EXPECT_EQ(nowhere.pid, -1);
    EXPECT_EQ(nowhere.error, ENOENT);
  }
}

// A descriptor the program is given may have the very number the start
// itself uses to hear of a failed exec: the failure is still told.
TEST_F(Process, AFailedStartIsToldThoughTheProgramGetsTheStartsOwnDescriptorNumbers) {
  Pipe given = OpenPipe();
  ASSERT_TRUE(given.readEnd);
  int free[2];
  ASSERT_EQ(pipe2(free, O_CLOEXEC), 0);
  // The start's own pipe takes the lowest free numbers: these, once closed.
  close(free[0]);
  close(free[1]);
  ProcessStart start{(directory_ / "missing").string(), {"missing"}};
  start.replacements = {{free[0], given.writeEnd.Get()}, {free[1], given.writeEnd.Get()}};
  const StartedProcess missing = StartProcess(start);
  EXPECT_EQ(missing.pid, -1);
  EXPECT_EQ(missing.error, ENOENT);
}

// An ignored signal stays ignored across exec unless it is put back; it is,
// unasked, whichever way the program starts.
TEST_F(Process, SignalsWeIgnoreAreBackAtTheirDefaults) {
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGUSR1, &ignore, &previous);
  for (const bool endsWithParent : BothWays) {
    SCOPED_TRACE(endsWithParent ? "ends with us" : "may outlive us");
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    // cat blocks on the pipe we hold, so it is there to be signalled.
    ProcessStart start{"/bin/cat", {"cat"}};
    start.replacements = {{STDIN_FILENO, ready[0]}};
    start.grouping = ProcessStart::Grouping::NewGroup;
    start.endsWithParent = endsWithParent;
    const StartedProcess child = StartProcess(start);
    close(ready[0]);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(getpgid(child.pid), child.pid);
    kill(child.pid, SIGUSR1);
    const std::optional<int> status = WaitForExit(child.pid);
    close(ready[1]);
    ASSERT_TRUE(status);
    EXPECT_EQ(EndDescription(*status), "ended by signal 10 (User defined signal 1)");
  }
  sigaction(SIGUSR1, &previous, nullptr);
}

// What the program inherits is told by the kernel: with SIGPIPE and SIGXFSZ
// ignored it would write on after its reader or its file limit had gone,
// and a blocked signal would never reach it.
TEST_F(Process, TheProgramFindsNoSignalIgnoredOrBlocked) {
  const testsupport::StartersSignalState odd;
  for (const bool endsWithParent : BothWays) {
    SCOPED_TRACE(endsWithParent ? "ends with us" : "may outlive us");
    ProcessStart start{"/bin/grep", {"grep", "^Sig", "/proc/self/status"}};
    start.endsWithParent = endsWithParent;
    const std::string status = OutputOf(start);
    for (const char* field : {"SigIgn", "SigBlk"}) {
      EXPECT_EQ(testsupport::SignalsIn(status, field), std::vector<int>{}) << field << "\n" << status;
    }
  }
}

// Whatever ends us, even SIGKILL, ends it: here "us" is a process forked
// for the purpose, which starts sleep and tells its pid.
TEST_F(Process, AProgramThatEndsWithUsEndsWhenWeAreKilled) {
  ProcessStart start{"/bin/sleep", {"sleep", "600"}};
  start.endsWithParent = true;
  const PreparedStart prepared(start);
  int told[2];
  ASSERT_EQ(pipe2(told, O_CLOEXEC), 0);
  const pid_t us = fork();
  if (us == 0) {
    const StartedProcess sleeper = prepared.Start();
    [[maybe_unused]] const ssize_t written = write(told[1], &sleeper.pid, sizeof sleeper.pid);
    pause();
    _exit(0);
  }
  close(told[1]);
  ASSERT_GT(us, 0);
  pid_t sleeper = -1;
  const ssize_t count = read(told[0], &sleeper, sizeof sleeper);
  close(told[0]);
  ASSERT_EQ(count, static_cast<ssize_t>(sizeof sleeper));
  ASSERT_GT(sleeper, 0);
  const int sleeperEnded = OpenProcessDescriptor(sleeper);
  ASSERT_GE(sleeperEnded, 0);
  kill(us, SIGKILL);
  EXPECT_TRUE(WaitForExit(us));
  pollfd watched{sleeperEnded, POLLIN, 0};
  EXPECT_EQ(poll(&watched, 1, 1000), 1) << "sleep outlived the process that started it";
  close(sleeperEnded);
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

// Waits, within a time limit, for `pid` to end, without reaping it. A
// process already gone (reaped unseen under SIGCHLD ignored) has ended.
bool EndsInTime(pid_t pid) {
  const UniqueFd ended(OpenProcessDescriptor(pid));
  if (!ended) return errno == ESRCH;
  pollfd watched{ended.Get(), POLLIN, 0};
  return poll(&watched, 1, 10'000) == 1;
}

// A child that has ended is looked at only once its end is certain; a
// failed wait, as under SIGCHLD ignored where the kernel reaps it unseen,
// must not pass for an end with status 0.
TEST(ReapIfEnded, TellsARunningChildAnEndAndALostEndApart) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    int signal;  // sent to it before it is looked at; 0 for none
    bool childSignalIgnored;
    ChildCheck::State state;
    int waitStatus;
    int error;
  } cases[] = {
      {"running", {"sleep", "600"}, 0, false, ChildCheck::State::Running, 0, 0},
      {"ended with 0", {"true"}, 0, false, ChildCheck::State::Ended, W_EXITCODE(0, 0), 0},
      {"ended with 1", {"false"}, 0, false, ChildCheck::State::Ended, W_EXITCODE(1, 0), 0},
      {"killed", {"sleep", "600"}, SIGKILL, false, ChildCheck::State::Ended, W_EXITCODE(0, SIGKILL), 0},
      {"reaped unseen", {"false"}, 0, true, ChildCheck::State::Lost, 0, ECHILD},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = row.childSignalIgnored ? SIG_IGN : SIG_DFL;
    sigaction(SIGCHLD, &ignore, &previous);
    const StartedProcess child = StartProcess({"/bin/" + row.arguments.front(), row.arguments});
    ASSERT_GT(child.pid, 0) << std::strerror(child.error);
    if (row.signal != 0) kill(child.pid, row.signal);
    if (row.state != ChildCheck::State::Running) {
      ASSERT_TRUE(EndsInTime(child.pid));
    }
    const ChildCheck check = ReapIfEnded(child.pid);
    EXPECT_EQ(check.state, row.state);
    EXPECT_EQ(check.waitStatus, row.waitStatus) << EndDescription(check.waitStatus);
    EXPECT_EQ(check.error, row.error) << std::strerror(check.error);
    if (check.state == ChildCheck::State::Running) {
      kill(child.pid, SIGKILL);
      EXPECT_TRUE(WaitForExit(child.pid));
    }
    sigaction(SIGCHLD, &previous, nullptr);
  }
}

// One wording, alone after a name and colon or as a sentence's end.
TEST(ProcessEnd, IsDescribedForPeople) {
  const struct {
    std::optional<int> waitStatus;
    const char* description;
    const char* sentence;
  } cases[] = {
      {W_EXITCODE(0, 0), "exit status 0", "ended with exit status 0"},
      {W_EXITCODE(3, 0), "exit status 3", "ended with exit status 3"},
      {W_EXITCODE(0, SIGKILL), "ended by signal 9 (Killed)", "ended by signal 9 (Killed)"},
      {W_EXITCODE(0, SIGPIPE), "ended by signal 13 (Broken pipe)", "ended by signal 13 (Broken pipe)"},
      {std::nullopt, nullptr, "ended in a way that could not be learnt"},
  };
  for (const auto& row : cases) {
    if (row.waitStatus) {
      EXPECT_EQ(EndDescription(*row.waitStatus), row.description);
    }
    EXPECT_EQ(EndedText(row.waitStatus), row.sentence);
  }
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

// Only the writers' end is an end: a descriptor that cannot be read (here a
// folder, which poll calls readable) fails, and so does a wait past the
// deadline, each with its errno.
TEST_F(Process, ReadToEndTellsAnEndFromAFailure) {
  const auto soon = [] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(100); };
  {
    Pipe pipe = OpenPipe();
    ASSERT_TRUE(pipe.readEnd);
    ASSERT_TRUE(WriteAll(pipe.writeEnd.Get(), "said"));
    pipe.writeEnd.Reset();
    std::string text;
    EXPECT_TRUE(ReadToEnd(pipe.readEnd.Get(), soon(), text));
    EXPECT_EQ(text, "said");
  }
  {
    Pipe pipe = OpenPipe();
    ASSERT_TRUE(pipe.readEnd);
    std::string text;
    errno = 0;
    EXPECT_FALSE(ReadToEnd(pipe.readEnd.Get(), soon(), text));
    EXPECT_EQ(errno, ETIMEDOUT) << std::strerror(errno);
  }
  const int folder = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  std::string text;
  errno = 0;
  EXPECT_FALSE(ReadToEnd(folder, soon(), text));
  EXPECT_EQ(errno, EISDIR) << std::strerror(errno);
  close(folder);
}

}  // namespace
}  // namespace platform
