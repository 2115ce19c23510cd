// The built-in commands, run in this process against real directories.
#include "cmdproc/builtins.h"
#include "cmdproc/processor.h"

#include <gtest/gtest.h>

#include "testsupport/run_program.h"
#include "testsupport/temp_directory.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using testsupport::Os2;

// Each test runs inside a fresh temporary directory that holds "sub dir", whose name has a blank
// in it. The process's real current directory is moved there because RunCd changes it for the
// whole process.
class BuiltinsTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    directory_ = testsupport::MakeTempDirectory("morvid builtins ");
    fs::create_directories(directory_ / "sub dir");
    fs::current_path(directory_);
  }
  void TearDown() override {
    // The old directory is restored before the temporary one is removed, so the next test does not
    // start in a deleted directory.
    fs::current_path(saved_);
    fs::remove_all(directory_);
  }

  std::ostringstream out_;
  std::ostringstream err_;
  // Declared after out_ and err_, because members are built in declaration order and the processor
  // needs both streams to exist.
  cmdproc::Processor processor_{out_, err_};
  fs::path saved_;
  fs::path directory_;
};

TEST_F(BuiltinsTest, TheTableFindsCommandsInAnyCase) {
  for (const char* word : {"SET", "set", "Cd", "chdir", "start", "EXIT"}) {
    SCOPED_TRACE(word);
    EXPECT_NE(cmdproc::FindBuiltin(word), nullptr);
  }
  EXPECT_EQ(cmdproc::FindBuiltin("scanimage"), nullptr);
  EXPECT_EQ(cmdproc::FindBuiltin("SETX"), nullptr);
}

// The steps go in turn through a relative name with a blank, a parent, a rooted "\\", and a full
// name with trailing blanks that TrimBlanks drops. A final bare CD must print the directory in the
// processor's form and leave no failure behind.
TEST_F(BuiltinsTest, CdTakesRelativeRootedAndDriveNamesAndPrintsWhenAlone) {
  cmdproc::RunCd(processor_, "sub dir");
  EXPECT_EQ(fs::current_path(), directory_ / "sub dir");
  cmdproc::RunCd(processor_, "..");
  EXPECT_EQ(fs::current_path(), directory_);
  cmdproc::RunCd(processor_, "\\");
  EXPECT_EQ(fs::current_path(), fs::path("/"));
  cmdproc::RunCd(processor_, Os2(directory_ / "sub dir") + "  ");
  EXPECT_EQ(fs::current_path(), directory_ / "sub dir");
  cmdproc::RunCd(processor_, "");
  EXPECT_EQ(out_.str(), Os2(directory_ / "sub dir") + "\n");
  EXPECT_EQ(processor_.LastStatus(), 0);
  EXPECT_TRUE(processor_.Failures().empty());
  EXPECT_EQ(err_.str(), "");
}

// Every row must fail with status 1, write its message prefixed "cmd.exe: ", and leave the current
// directory where it was. The three failures accumulate in Failures(), and a later ready drive
// still succeeds.
TEST_F(BuiltinsTest, FailingCdAndDriveLinesSayWhyAndChangeNothing) {
  struct Row {
    void (*run)(cmdproc::Processor&, std::string_view);
    const char* text;
    const char* message;
  };
  const Row rows[] = {
      {cmdproc::RunCd, "missing", "cmd.exe: cannot change to directory missing: No such file or directory\n"},
      {cmdproc::RunCd, "D:\\SANE", "cmd.exe: drive D: is not ready\n"},
      {cmdproc::ChangeDrive, "d:", "cmd.exe: drive d: is not ready\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    err_.str("");
    row.run(processor_, row.text);
    EXPECT_EQ(err_.str(), row.message);
    EXPECT_EQ(processor_.LastStatus(), 1);
    EXPECT_EQ(fs::current_path(), directory_);
  }
  EXPECT_EQ(processor_.Failures().size(), 3u);
  cmdproc::ChangeDrive(processor_, "c:");
  EXPECT_EQ(processor_.LastStatus(), 0);
}

// A value with a blank is kept whole, and an empty value removes the variable rather than leaving
// it empty.
TEST_F(BuiltinsTest, SetSetsAndAnEmptyValueRemoves) {
  cmdproc::RunSet(processor_, "MORVID_BUILTINS_TEST=a b");
  EXPECT_STREQ(std::getenv("MORVID_BUILTINS_TEST"), "a b");
  cmdproc::RunSet(processor_, "MORVID_BUILTINS_TEST=");
  EXPECT_EQ(std::getenv("MORVID_BUILTINS_TEST"), nullptr);
  cmdproc::RunSet(processor_, "no value");
  EXPECT_EQ(err_.str(), "cmd.exe: SET needs name=value: no value\n");
}

}  // namespace
