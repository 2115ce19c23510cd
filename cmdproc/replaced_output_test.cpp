// cmd.exe's ">" when the file system refuses what follows a whole image:
// the image keeps the name and cmd.exe says what it lacks, under strace,
// which makes the refusal real.
#include "testsupport/run_program.h"
#include "testsupport/scanimage_folder.h"
#include "testsupport/temp_directory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using testsupport::Os2;

// Each test gets a new temporary folder prepared by MakeScanimageFolder, and the folder is removed
// whole afterwards.
class ReplacedOutputTest : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = testsupport::MakeTempDirectory("morvid-output-");
    testsupport::MakeScanimageFolder(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  fs::path directory_;
};

TEST_F(ReplacedOutputTest, AWholeImageIsKeptAndWhatItLacksIsTold) {
  // If strace cannot trace "true", injection cannot work here, so the test is skipped rather than
  // failed.
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is missing or ptrace is not allowed here";
  }
  struct Row {
    const char* what;
    std::string call;   // refused by strace
    std::string error;  // with this error
    std::string name;
    bool old;  // an old file of mode 0664 is there
    std::string told;
    mode_t mode;
  };
  // In each row a step after the image is whole is refused. The run must still end with status 0,
  // keep the image and say only what it lacks. When fchmod is refused, the mode is 0644 rather
  // than the old 0664: the new file keeps the 0666 it was created with, less the 022 umask.
  const Row rows[] = {
      {"the mode refused as FUSE's FAT refuses it", "fchmod", "ENOSYS", "old.pnm", true,
       "cmd.exe: old.pnm is replaced, but its mode could not be kept: Function not implemented\n", 0644},
      {"the folder's flush refused", "fsync", "EIO", "old.pnm", true,
       "cmd.exe: old.pnm is replaced, but its folder could not be flushed to disk: Input/output error\n", 0664},
      {"the folder's flush refused for a new image", "fsync", "EIO", "new.pnm", false,
       "cmd.exe: new.pnm is made, but its folder could not be flushed to disk: Input/output error\n", 0644},
  };
  // A fixed umask makes the expected modes certain: 0666 & ~022 = 0644 for a file with no old mode
  // to copy. The run inherits this umask.
  const mode_t umaskBefore = umask(022);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path image = directory_ / row.name;
    // Removing the image first means a row without an old file starts with none, whatever an
    // earlier row left.
    fs::remove(image);
    if (row.old) {
      std::ofstream(image) << "the old page";
      fs::permissions(image, static_cast<fs::perms>(0664));
    }
    const fs::path script = directory_ / "Scan.cmd";
    // The line ends in CR LF as written here, and binary mode writes those bytes unchanged.
    std::ofstream(script, std::ios::binary)
        << "scanimage -d test:0 --mode gray -x 20 -y 20 --resolution 50 > " << row.name << "\r\n";
    // strace follows child processes, keeps its own output out of the way, and makes the named
    // system call fail with the row's error.
    const testsupport::Outcome outcome = testsupport::RunProgram(
        "/usr/bin/strace",
        {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + row.call, "-e", "inject=" + row.call + ":error=" + row.error,
         "--", (fs::path(MORVID_TEST_BIN_DIR) / "cmd.exe").string(), "/c " + Os2(script)},
        directory_);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find(row.told), std::string::npos) << outcome.err;
    // The image must be whole under its name despite the refused step.
    const auto pnm = testsupport::ReadPnm(image);
    ASSERT_TRUE(pnm);
    EXPECT_TRUE(pnm->complete);
    EXPECT_EQ(fs::status(image).permissions(), static_cast<fs::perms>(row.mode));
  }
  umask(umaskBefore);
}

}  // namespace
