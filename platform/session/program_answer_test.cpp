// A program asked something in the background: what it wrote and how it
// ended reach the caller from the event loop, and one that does not end in
// time is killed and gives no answer.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <optional>
#include <sstream>
#include <sys/wait.h>

#include "platform/session/program_answer.h"
#include "testsupport/temp_directory.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Answered {
  bool told = false;
  ProgramAnswer::Result result;
};

TEST(ProgramAnswer, TellsWhatTheProgramWroteAndHowItEndedOrThatItGaveNoAnswer) {
  const fs::path folder = testsupport::MakeTempDirectory("morvid answer ");
  struct Row {
    const char* rule;
    ProcessStart start;
    std::optional<int> exitStatus;  // none: no answer
    std::string output;
  };
  const Row rows[] = {
      {"standard output and error, and the exit status",
       {.program = "/bin/sh", .arguments = {"sh", "-c", "printf 'a\\n'; printf 'b' >&2; exit 3"}}, 3, "a\nb"},
      {"it runs in the folder asked for",
       {.program = "/bin/sh", .arguments = {"sh", "-c", "pwd"}, .directory = folder.string()}, 0,
       folder.string() + "\n"},
      {"a program that cannot be started gives no answer", {.program = "/nonexistent/scanimage"}, std::nullopt, ""},
  };
  QObject parent;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    Answered answered;
    new ProgramAnswer(row.start, 10s, [&](const ProgramAnswer::Result& result) { answered = {true, result}; },
                      &parent);
    EXPECT_FALSE(answered.told) << "told before the event loop ran";
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.told; }, 10000));
    EXPECT_EQ(answered.result.status && WIFEXITED(*answered.result.status)
                  ? std::optional<int>(WEXITSTATUS(*answered.result.status))
                  : std::nullopt,
              row.exitStatus);
    EXPECT_EQ(answered.result.output, row.output);
  }
  fs::remove_all(folder);
}

TEST(ProgramAnswer, AProgramThatDoesNotEndInTimeIsKilledWithAllItStarted) {
  QObject parent;
  Answered answered;
  // The shell names the process group's members; its child holds the pipe.
  new ProgramAnswer({.program = "/bin/sh", .arguments = {"sh", "-c", "sleep 60 & echo $$ $!; wait"}}, 300ms,
                    [&](const ProgramAnswer::Result& result) { answered = {true, result}; }, &parent);
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered.told; }, 10000));
  EXPECT_FALSE(answered.result.status);
  std::istringstream pids(answered.result.output);
  std::string shell;
  std::string sleeper;
  pids >> shell >> sleeper;
  ASSERT_FALSE(sleeper.empty()) << answered.result.output;
  // The shell is our child and is reaped; the sleeper goes to init, which reaps it.
  for (const std::string& pid : {shell, sleeper})
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fs::exists("/proc/" + pid); }, 10000)) << pid << " still runs";
}

}  // namespace
}  // namespace platform
