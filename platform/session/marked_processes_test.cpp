// Processes are found by the mark in their environment wherever they went,
// and only ours: an entry that merely begins like the mark, or another
// user's process carrying it, is left alone.
#include "platform/session/marked_processes.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "testsupport/temp_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto Patience = 30s;

// Counts the processes carrying `mark` until there are `count`; false after
// the patience.
bool WaitForCount(const std::string& mark, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  while (platform::SignalMarkedProcesses(mark, 0) != count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::string ProgramOf(pid_t pid) {
  std::string name;
  std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
  return name;
}

class MarkedProcessesTest : public testing::Test {
 protected:
  void SetUp() override { directory_ = testsupport::MakeTempDirectory("morvid-marked-"); }
  void TearDown() override { fs::remove_all(directory_); }

  [[nodiscard]] std::string Mark() const { return "MORVID_TEST_MARK=" + directory_.string(); }

  // `sleep` as our child, with `entry` in its environment.
  [[nodiscard]] static pid_t Sleeper(const std::string& entry) {
    platform::ProcessStart start{"/bin/sleep", {"sleep", "600"}};
    start.extraEnvironment = {entry};
    return platform::StartProcess(start).pid;
  }

  fs::path directory_;
};

TEST_F(MarkedProcessesTest, OurProcessesCarryingTheMarkAreFoundWhereverTheyWent) {
  const pid_t marked = Sleeper(Mark());
  const pid_t alike = Sleeper(Mark() + "-other");
  ASSERT_GT(marked, 0);
  ASSERT_GT(alike, 0);
  // One that left our process session and our process tree, as a terminal
  // that daemonizes does.
  platform::ProcessStart daemonizing{"/usr/bin/setsid", {"setsid", "-f", "sleep", "600"}};
  daemonizing.extraEnvironment = {Mark()};
  const platform::StartedProcess starter = platform::StartProcess(daemonizing);
  ASSERT_GT(starter.pid, 0);
  ASSERT_TRUE(platform::WaitForExit(starter.pid));

  EXPECT_TRUE(WaitForCount(Mark(), 2)) << "the child and the daemon carry the mark";
  EXPECT_EQ(platform::SignalMarkedProcesses(Mark(), SIGKILL), 2U);
  const std::optional<int> status = platform::WaitForExit(marked);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
  EXPECT_TRUE(WaitForCount(Mark(), 0)) << "the daemon outlived its kill";
  // Only the whole entry marks a process.
  EXPECT_EQ(platform::ReapIfEnded(alike).state, platform::ChildCheck::State::Running);
  kill(alike, SIGKILL);
  ASSERT_TRUE(platform::WaitForExit(alike));
}

TEST_F(MarkedProcessesTest, AnotherUsersProcessCarryingTheMarkIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to start a process as another user";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const std::string mark = Mark();
  const pid_t other = fork();
  if (other == 0) {
    close(ready[0]);
    const gid_t nobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(111);
    close(ready[1]);
    char* const arguments[] = {const_cast<char*>("sleep"), const_cast<char*>("600"), nullptr};
    char* const environment[] = {const_cast<char*>(mark.c_str()), nullptr};
    execve("/bin/sleep", arguments, environment);
    _exit(112);
  }
  ASSERT_GT(other, 0);
  close(ready[1]);
  char ignored = 0;
  // Closed on the change of user, or on the child's end when it failed.
  EXPECT_EQ(read(ready[0], &ignored, 1), 0);
  close(ready[0]);
  // Until it runs sleep, it carries our environment, not the mark.
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  while (ProgramOf(other) != "sleep" && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(ProgramOf(other), "sleep") << "the other user's process did not start";
  EXPECT_EQ(platform::SignalMarkedProcesses(mark, SIGKILL), 0U);
  EXPECT_EQ(platform::ReapIfEnded(other).state, platform::ChildCheck::State::Running)
      << "another user's process was killed";
  kill(other, SIGKILL);
  ASSERT_TRUE(platform::WaitForExit(other));
}

}  // namespace
