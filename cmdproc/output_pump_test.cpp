// The processor copying a real program's output into its file, watched by
// an observer as the session's display watches it.
#include "cmdproc/processor.h"

#include <gtest/gtest.h>

#include "testsupport/run_program.h"
#include "testsupport/temp_directory.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

using testsupport::Os2;
using testsupport::ReadFile;

// Records each call as it comes, so a test can check what the processor handed over;
// failureToReport_ is what OnEnd returns, letting a test make the observer report a failure of its
// own.
class RecordingObserver : public cmdproc::OutputObserver {
 public:
  void OnStart(std::string_view target) override { target_ = target; }
  void OnHead(std::string_view head) override {
    ++headCalls_;
    head_ = head;
  }
  void OnProgress(std::uint64_t written) override { progress_.push_back(written); }
  std::optional<std::string> OnEnd(std::uint64_t written, int error) override {
    endWritten_ = written;
    endError_ = error;
    // Whatever is returned here reaches the processor, which records it as a failure and makes the
    // status 1 even when the copy itself went well.
    return failureToReport_;
  }

  std::string target_;
  std::string head_;
  int headCalls_ = 0;
  std::vector<std::uint64_t> progress_;
  std::uint64_t endWritten_ = 0;
  // Starts at -1 so a test can tell whether OnEnd came at all: a copy that wrote everything passes
  // 0 and a failed write passes its errno.
  int endError_ = -1;
  std::optional<std::string> failureToReport_;
};

class OutputPumpTest : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = testsupport::MakeTempDirectory("morvid pump ");
    processor_.SetOutputObserver(&observer_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::ostringstream out_;
  std::ostringstream err_;
  cmdproc::Processor processor_{out_, err_};
  RecordingObserver observer_;
  fs::path directory_;
};

TEST_F(OutputPumpTest, TheObserverSeesTheTargetTheHeaderEveryPieceAndTheEnd) {
  const std::string target = Os2(directory_ / "page.pnm");
  processor_.RunLine("scanimage -d test:0 --mode gray -x 60 -y 60 --resolution 100 > " + target);
  ASSERT_EQ(processor_.LastStatus(), 0) << err_.str();
  const std::string image = ReadFile(directory_ / "page.pnm");
  // The scanned image is longer than HeadSize, so OnHead must get exactly its first HeadSize bytes
  // and no more.
  ASSERT_GT(image.size(), cmdproc::OutputObserver::HeadSize);
  EXPECT_EQ(observer_.target_, target);
  EXPECT_EQ(observer_.headCalls_, 1);
  EXPECT_EQ(observer_.head_, image.substr(0, cmdproc::OutputObserver::HeadSize));
  ASSERT_FALSE(observer_.progress_.empty());
  // Written counts only grow, and the last one equals the whole file's size.
  EXPECT_TRUE(std::is_sorted(observer_.progress_.begin(), observer_.progress_.end()));
  EXPECT_EQ(observer_.progress_.back(), image.size());
  EXPECT_EQ(observer_.endWritten_, image.size());
  EXPECT_EQ(observer_.endError_, 0);
}

TEST_F(OutputPumpTest, AnOutputShorterThanTheHeadIsHandedOverWhole) {
  // printenv prints "short" and a newline, 6 bytes, fewer than HeadSize, so OnHead still comes
  // once with all of them.
  setenv("MORVID_PUMP_PROBE", "short", 1);
  processor_.RunLine("printenv MORVID_PUMP_PROBE > " + Os2(directory_ / "probe.txt"));
  EXPECT_EQ(observer_.headCalls_, 1);
  EXPECT_EQ(observer_.head_, "short\n");
  EXPECT_EQ(observer_.endWritten_, 6u);
  EXPECT_EQ(ReadFile(directory_ / "probe.txt"), "short\n");
}

TEST_F(OutputPumpTest, TheObserverHearsOfAFailedWriteAndMayAddAFailureOfItsOwn) {
  observer_.failureToReport_ = "the image is shorter than its header says";
  // The write to the full device fails with ENOSPC before any byte goes out, as the error line
  // says.
  processor_.RunLine("scanimage -d test:0 --mode gray -x 60 -y 60 --resolution 100 > C:\\dev\\full");
  EXPECT_EQ(observer_.endError_, ENOSPC);
  EXPECT_EQ(processor_.LastStatus(), 1);
  EXPECT_NE(
      err_.str().find("cmd.exe: cannot write C:\\dev\\full: No space left on device; only 0 bytes were written\n"),
      std::string::npos)
      << err_.str();

  // Reset so that OnEnd for the next line can be seen; the observer still returns its failure, so
  // even a succeeding printenv leaves status 1.
  observer_.endError_ = -1;
  processor_.RunLine("printenv HOME > " + Os2(directory_ / "home.txt"));
  EXPECT_EQ(observer_.endError_, 0);
  EXPECT_EQ(processor_.LastStatus(), 1);
  EXPECT_EQ(processor_.Failures().back(), "the image is shorter than its header says");
}

}  // namespace
