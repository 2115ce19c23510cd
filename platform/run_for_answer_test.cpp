// A program run for its answer: what it wrote and how it ended when it
// answers in time; at the limit, or once it has answered, nothing of its
// process group is left running, whatever holds its output.
#include "platform/run_for_answer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/temp_directory.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The wait status of a child of ours that ends within ten seconds, reaped;
// nothing when it does not.
std::optional<int> ReapSoon(pid_t pid) {
  const UniqueFd ended(OpenProcessDescriptor(pid));
  pollfd watched{ended.Get(), POLLIN, 0};
  if (!ended || poll(&watched, 1, 10000) != 1) return std::nullopt;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return std::nullopt;
  return status;
}

std::vector<pid_t> PidsIn(const fs::path& file) {
  std::ifstream in(file);
  std::vector<pid_t> pids;
  for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
  return pids;
}

TEST(RunForAnswer, TellsTheAnswerWithinTheLimitAndLeavesNothingOfTheGroupRunning) {
  // What the program leaves behind comes to us when it ends, to be reaped
  // here rather than by whatever init the machine has.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const fs::path folder = testsupport::MakeTempDirectory("morvid-answer-");
  const fs::path pidsFile = folder / "pids";
  using Outcome = RunAnswer::Outcome;
  struct Row {
    const char* rule;
    std::string script;  // for sh -c; it names its group's members in $PIDS, the shell first
    std::chrono::milliseconds limit;
    Outcome outcome;
    std::optional<int> exitStatus;  // when it ended on its own
    std::optional<int> signal;      // when it was killed
    std::string output;
  };
  const Row rows[] = {
      {"an answer within the limit, without the error output", "echo $$ >\"$PIDS\"; echo yes; echo noise >&2", 10s,
       Outcome::Ended, 0, std::nullopt, "yes\n"},
      {"a failed answer tells its exit status", "echo $$ >\"$PIDS\"; echo no; exit 3", 10s, Outcome::Ended, 3,
       std::nullopt, "no\n"},
      {"a program that closed its output has answered and is not waited for",
       "echo $$ >\"$PIDS\"; echo said; exec >&-; exec sleep 100", 10s, Outcome::Ended, std::nullopt, SIGKILL,
       "said\n"},
      {"a program that never ends is killed at the limit, what it wrote kept",
       "echo $$ >\"$PIDS\"; echo partly; exec sleep 100", 1s, Outcome::TimedOut, std::nullopt, SIGKILL, "partly\n"},
      {"a program and a child holding its output are killed at the limit",
       "sleep 100 & echo $$ $! >\"$PIDS\"; exec sleep 100", 1s, Outcome::TimedOut, std::nullopt, SIGKILL, ""},
      {"a child left holding the output of a program that ended is killed at the limit",
       "sleep 100 & echo $$ $! >\"$PIDS\"; echo started", 1s, Outcome::TimedOut, 0, std::nullopt, "started\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    fs::remove(pidsFile);
    ProcessStart start{"/bin/sh", {"sh", "-c", row.script}};
    start.extraEnvironment = {"PIDS=" + pidsFile.string()};
    const auto began = std::chrono::steady_clock::now();
    const RunAnswer answer = RunForAnswer(start, row.limit);
    const auto took = std::chrono::steady_clock::now() - began;

    EXPECT_EQ(answer.outcome, row.outcome);
    EXPECT_EQ(answer.output, row.output);
    ASSERT_TRUE(answer.status);
    EXPECT_EQ(WIFEXITED(*answer.status) ? std::optional<int>(WEXITSTATUS(*answer.status)) : std::nullopt,
              row.exitStatus);
    EXPECT_EQ(WIFSIGNALED(*answer.status) ? std::optional<int>(WTERMSIG(*answer.status)) : std::nullopt, row.signal);
    EXPECT_EQ(answer.Succeeded(), row.outcome == Outcome::Ended && row.exitStatus == 0);
    // Neither the limit nor a sleeper is waited out.
    EXPECT_LT(took, row.outcome == Outcome::Ended ? row.limit : row.limit + 5s);

    const std::vector<pid_t> pids = PidsIn(pidsFile);
    ASSERT_FALSE(pids.empty()) << "the shell did not name its group";
    const pid_t group = pids.front();
    // The shell is reaped by the run; a child it started, orphaned, is ours.
    for (std::size_t index = 1; index < pids.size(); ++index) {
      const std::optional<int> status = ReapSoon(pids[index]);
      ASSERT_TRUE(status) << pids[index] << " still runs";
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << EndDescription(*status);
    }
    errno = 0;
    EXPECT_EQ(kill(-group, 0), -1) << "a member of group " << group << " lives";
    EXPECT_EQ(errno, ESRCH) << std::strerror(errno);
  }
  fs::remove_all(folder);
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(RunForAnswer, AProgramThatCannotStartGivesNoAnswerAndTellsWhy) {
  const RunAnswer answer = RunForAnswer({"/nonexistent/scanimage", {"scanimage", "-L"}}, 10s);
  EXPECT_EQ(answer.outcome, RunAnswer::Outcome::NotRun);
  EXPECT_EQ(answer.error, ENOENT) << std::strerror(answer.error);
  EXPECT_FALSE(answer.status);
  EXPECT_EQ(answer.output, "");
  EXPECT_FALSE(answer.Succeeded());
}

}  // namespace
}  // namespace platform
