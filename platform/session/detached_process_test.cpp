// Programs started on their own, as cmd.exe's START starts the viewer: what
// they inherit from their starter, and why a start failed.
#include "platform/session/detached_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/process.h"
#include "platform/unique_fd.h"
#include "testsupport/run_program.h"
#include "testsupport/starters_signal_state.h"
#include "testsupport/temp_directory.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// True when the process `pid` ends within `limit`. It is not our child, and
// init reaps it once it ends: a pid already gone has ended.
bool EndsWithin(pid_t pid, std::chrono::milliseconds limit) {
  const UniqueFd ended(OpenProcessDescriptor(pid));
  if (!ended) return errno == ESRCH;
  pollfd watched{ended.Get(), POLLIN, 0};
  return poll(&watched, 1, static_cast<int>(limit.count())) == 1;
}

class DetachedProcessTest : public testing::Test {
 protected:
  void SetUp() override { directory_ = testsupport::MakeTempDirectory("morvid-detached-"); }
  void TearDown() override { fs::remove_all(directory_); }

  fs::path directory_;
};

// The viewer started by cmd.exe found SIGPIPE and SIGXFSZ ignored, as cmd.exe
// has them, and wrote on after its reader had gone. The shell execs grep in
// its own place, keeping what it was given.
TEST_F(DetachedProcessTest, TheProgramFindsNoSignalIgnoredOrBlocked) {
  const testsupport::StartersSignalState odd;
  const fs::path output = directory_ / "status";
  const DetachedStart started =
      SpawnDetached("/bin/sh", {"sh", "-c", "exec grep ^Sig /proc/self/status > \"$0\"", output.string()}, true);
  ASSERT_TRUE(started.process) << std::strerror(started.error);
  ASSERT_TRUE(EndsWithin(*started.process, std::chrono::seconds(10))) << "grep is still running";
  const std::string status = testsupport::ReadFile(output);
  for (const char* field : {"SigIgn", "SigBlk"}) {
    EXPECT_EQ(testsupport::SignalsIn(status, field), std::vector<int>{}) << field << "\n" << status;
  }
}

TEST_F(DetachedProcessTest, AFailedStartTellsWhy) {
  const struct {
    const char* name;
    const char* content;  // nullptr: no such file
    int error;
  } cases[] = {
      {"missing", nullptr, ENOENT},
      {"not a program", "plain text\n", ENOEXEC},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const fs::path program = directory_ / row.name;
    if (row.content != nullptr) {
      std::ofstream(program, std::ios::binary) << row.content;
      fs::permissions(program, fs::perms::owner_all);
    }
    const DetachedStart started = SpawnDetached(program.string(), {row.name}, true);
    EXPECT_FALSE(started.process);
    EXPECT_EQ(started.error, row.error) << std::strerror(started.error);
  }
}

}  // namespace
}  // namespace platform
