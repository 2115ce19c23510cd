/*
 * Tests RunProgram against a shell. One run ends in time and must report its exit status and both
 * streams. The other outlives a one-second deadline and must be killed with every process it
 * started. Each test gets a fresh temporary directory, removed in TearDown.
 */
#include "testsupport/run_program.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/process.h"
#include "testsupport/temp_directory.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RunProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { directory_ = MakeTempDirectory("morvid-run-program-"); }
  void TearDown() override { fs::remove_all(directory_); }

  fs::path directory_;
};

// Whether `pid` has ended (or is gone) within a time limit; it need not be
// our child.
bool EndsInTime(pid_t pid) {
  // A descriptor that becomes readable when the process ends; failing to get one counts as the
  // process being gone already.
  const int ended = platform::OpenProcessDescriptor(pid);
  if (ended < 0) return true;
  pollfd watched{ended, POLLIN, 0};
  // Waits at most ten seconds: 1 means the descriptor became readable, 0 means the time ran out.
  const bool inTime = poll(&watched, 1, 10'000) == 1;
  close(ended);
  return inTime;
}

TEST_F(RunProgramTest, AProgramEndingInTimeIsToldAsItEnded) {
  const Outcome outcome = RunProgram("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}, directory_, "", 10s);
  EXPECT_EQ(outcome.status, 3);
  EXPECT_EQ(outcome.out, "out\n");
  EXPECT_EQ(outcome.err, "err\n");
}

// The shell becomes one sleep and leaves another behind it: both must end.
TEST_F(RunProgramTest, AProgramStillRunningAtItsDeadlineIsKilledWithAllItStarted) {
  const auto started = std::chrono::steady_clock::now();
  // The background sleep and the sleep that exec turns sh into are two sleep processes in the
  // group when the deadline strikes.
  const Outcome outcome = RunProgram("/bin/sh", {"-c", "sleep 1000 & exec sleep 1000"}, directory_, "", 1s);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(outcome.status, -1);
  EXPECT_GE(took, 1s);
  EXPECT_LT(took, 60s) << "the deadline did not end the wait";
  EXPECT_NE(outcome.err.find("sh was still running at its deadline of 1000 ms"), std::string::npos) << outcome.err;

  const std::regex killed(R"(sleep \(pid (\d+)\))");
  std::vector<pid_t> pids;
  for (auto found = std::sregex_iterator(outcome.err.begin(), outcome.err.end(), killed);
       found != std::sregex_iterator(); ++found) {
    // Group 1 of each match holds the pid's digits.
    pids.push_back(static_cast<pid_t>(std::stoi((*found)[1].str())));
  }
  EXPECT_EQ(pids.size(), 2U) << outcome.err;
  for (const pid_t pid : pids) EXPECT_TRUE(EndsInTime(pid)) << "sleep " << pid << " outlived its deadline";
}

}  // namespace
}  // namespace testsupport
