#include "platform/os2_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <fstream>
#include <sstream>

#include "platform/os2_names.h"
#include "testsupport/file_size_limit.h"
#include "testsupport/temp_directory.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class Os2Files : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = testsupport::MakeTempDirectory("morvid-files-").string();
    dir_ = *Os2Name(host_) + "\\";
  }
  void TearDown() override { fs::remove_all(host_); }

  void Make(const std::string& name, const std::string& bytes = "x") const {
    std::ofstream(host_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream file(host_ + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }

  static std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  }

  std::string host_;
  std::string dir_;
};

TEST_F(Os2Files, ExistenceTestMatchesAnyEntryAsAPattern) {
  Make(".hidden.pnm");
  Make("locked.pnm");
  chmod((host_ + "/locked.pnm").c_str(), 0);
  fs::create_directory(host_ + "/SCANS");
  Make("a[1].pnm");

  struct Row {
    std::string name;
    bool exists;
  };
  const Row rows[] = {
      {".hidden.pnm", true},
      {"locked.pnm", true},
      {"SCANS", true},      // a directory counts
      {"SCANS\\", true},
      {"*.pnm", true},
      {"?ocked.pnm", true},
      {"*.tif", false},
      {"a[1].pnm", true},   // brackets are plain characters
      {"a1.pnm", false},
      {"a[1]*", true},
      {"scans", false},     // the host is case-sensitive
      {"missing.pnm", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FileExists(dir_ + row.name), row.exists);
  }
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists("D:\\*"));
}

TEST_F(Os2Files, SameFileLooksAtTheFileNotTheName) {
  Make("Settings.Mvd");
  Make("settings.mvd");  // the host tells case apart: another file
  fs::create_symlink(host_ + "/Settings.Mvd", host_ + "/link");
  fs::create_hard_link(host_ + "/Settings.Mvd", host_ + "/hard");
  fs::create_directory(host_ + "/sub");
  fs::create_directory_symlink(host_, host_ + "/sub/up");

  struct Row {
    std::string other;
    bool same;
  };
  const Row rows[] = {
      {"Settings.Mvd", true},
      {"link", true},
      {"hard", true},
      {"sub\\..\\Settings.Mvd", true},
      {"sub\\up\\Settings.Mvd", true},
      {"settings.mvd", false},
      {"SETTINGS.MVD", false},  // no such file here
      {"sub", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.other);
    EXPECT_EQ(SameFile(dir_ + "Settings.Mvd", dir_ + row.other), row.same);
    EXPECT_EQ(SameFile(dir_ + row.other, dir_ + "Settings.Mvd"), row.same);
  }

  // A file still to be made is known by the name it resolves to.
  EXPECT_TRUE(SameFile(dir_ + "DoScan.cmd", dir_ + "sub\\..\\DoScan.cmd"));
  EXPECT_FALSE(SameFile(dir_ + "DoScan.cmd", dir_ + "doscan.cmd"));
  EXPECT_FALSE(SameFile("D:\\Settings.Mvd", "D:\\Settings.Mvd"));
  EXPECT_FALSE(SameFile("", ""));
}

TEST_F(Os2Files, OpenExistingReadsAndNeverCreates) {
  EXPECT_FALSE(File::OpenExisting(dir_ + "missing"));
  EXPECT_FALSE(fs::exists(host_ + "/missing"));
  fs::create_directory(host_ + "/adir");
  EXPECT_FALSE(File::OpenExisting(dir_ + "adir"));

  Make("data", "hello");
  std::optional<File> file = File::OpenExisting(dir_ + "data");
  ASSERT_TRUE(file);
  std::byte buffer[16];
  EXPECT_EQ(file->Read(buffer), 5u);
}

TEST_F(Os2Files, WriteTextFileEndsLinesInCrLfAndReplaces) {
  Make("t.cmd", "old content that is longer");
  ASSERT_EQ(WriteTextFile(dir_ + "t.cmd", {"one", "", "three"}), 0);
  EXPECT_EQ(Read("t.cmd"), "one\r\n\r\nthree\r\n");
  EXPECT_EQ(WriteTextFile(dir_ + "nodir\\t.cmd", {"x"}), ENOENT);
  EXPECT_EQ(WriteTextFile("D:\\t.cmd", {"x"}), ENOENT);
}

TEST_F(Os2Files, WriteTextFileCutShortByAFileSizeLimitLeavesTheOldScript) {
  // The program itself ignores SIGXFSZ, so a write past the limit fails
  // with EFBIG instead of ending the process. The guard lifts the limit
  // however the test ends, so no later test runs under it.
  Make("t.cmd", "old");
  int error = 0;
  {
    const testsupport::FileSizeLimit limit(4);
    ASSERT_TRUE(limit.Active());
    error = WriteTextFile(dir_ + "t.cmd", {"longer than four"});
  }

  EXPECT_EQ(error, EFBIG) << std::strerror(error);
  EXPECT_EQ(Read("t.cmd"), "old");  // the old script stays whole, and no draft is left behind
  EXPECT_EQ(std::distance(fs::directory_iterator(host_), fs::directory_iterator()), 1);
}

// Runs `open` with a time limit. When it is still held by the FIFO after
// that, the FIFO is opened from this side too, which lets it go, so that a
// failing test still ends; the result is then nothing.
template <typename Open>
std::optional<bool> WithinLimit(const std::string& fifo, Open open) {
  std::future<bool> done = std::async(std::launch::async, open);
  if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return done.get();
  const int other = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  done.wait();
  if (other >= 0) ::close(other);
  return std::nullopt;
}

TEST_F(Os2Files, AFifoIsNoFileAndNeverWaits) {
  const std::string fifo = host_ + "/f";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  EXPECT_EQ(WithinLimit(fifo, [&] { return File::OpenExisting(dir_ + "f").has_value(); }), false);
  EXPECT_FALSE(File::OpenExisting("C:\\dev\\full"));  // a device is no file either
}

TEST_F(Os2Files, WriteTextFileReplacesAFifoOfThatName) {
  const std::string fifo = host_ + "/t.cmd";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  EXPECT_EQ(WithinLimit(fifo, [&] { return WriteTextFile(dir_ + "t.cmd", {"one"}) == 0; }), true);
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(fifo)));  // reading a FIFO would wait
  EXPECT_EQ(Read("t.cmd"), "one\r\n");
}

TEST_F(Os2Files, WriteTextFileReplacesALinkAndLeavesItsTarget) {
  Make("victim", "precious");
  fs::create_symlink(host_ + "/victim", host_ + "/t.cmd");
  ASSERT_EQ(WriteTextFile(dir_ + "t.cmd", {"one"}), 0);
  EXPECT_EQ(Read("victim"), "precious");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(host_ + "/t.cmd")));
  EXPECT_EQ(Read("t.cmd"), "one\r\n");
}

TEST_F(Os2Files, AReaderNeverSeesHalfAScript) {
  const std::vector<std::string> first(50, std::string(100, 'a'));
  const std::vector<std::string> second(60, std::string(90, 'b'));
  const std::string firstText = Lines(first);
  const std::string secondText = Lines(second);
  ASSERT_EQ(WriteTextFile(dir_ + "t.cmd", first), 0);
  std::atomic<bool> writing = true;
  std::atomic<int> torn = 0;
  std::thread reader([&] {
    while (writing) {
      const std::string seen = Read("t.cmd");
      if (seen != firstText && seen != secondText) ++torn;
    }
  });
  for (int round = 0; round < 2000; ++round) ASSERT_EQ(WriteTextFile(dir_ + "t.cmd", round % 2 ? first : second), 0);
  writing = false;
  reader.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace platform
