#include "platform/os2_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/os2_names.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class Os2Files : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/morvid-files-XXXXXX";
    host_ = mkdtemp(pattern);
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

TEST_F(Os2Files, OpenOrCreateNeverTruncates) {
  Make("data", "0123456789");
  {
    std::optional<File> file = File::OpenOrCreate(dir_ + "data");
    ASSERT_TRUE(file);
    const std::string bytes = "ab";
    EXPECT_EQ(file->Write(std::as_bytes(std::span(bytes))), 2u);
  }
  EXPECT_EQ(Read("data"), "ab23456789");

  std::optional<File> created = File::OpenOrCreate(dir_ + "new");
  ASSERT_TRUE(created);
  EXPECT_TRUE(fs::exists(host_ + "/new"));
}

TEST_F(Os2Files, OpenExistingReadsAndNeverCreates) {
  EXPECT_FALSE(File::OpenExisting(dir_ + "missing"));
  EXPECT_FALSE(fs::exists(host_ + "/missing"));
  fs::create_directory(host_ + "/adir");
  EXPECT_FALSE(File::OpenExisting(dir_ + "adir"));
  EXPECT_FALSE(File::OpenOrCreate(dir_ + "adir"));

  Make("data", "hello");
  std::optional<File> file = File::OpenExisting(dir_ + "data");
  ASSERT_TRUE(file);
  std::byte buffer[16];
  EXPECT_EQ(file->Read(buffer), 5u);
}

TEST_F(Os2Files, WriteTextFileEndsLinesInCrLfAndReplaces) {
  Make("t.cmd", "old content that is longer");
  ASSERT_TRUE(WriteTextFile(dir_ + "t.cmd", {"one", "", "three"}));
  EXPECT_EQ(Read("t.cmd"), "one\r\n\r\nthree\r\n");
  EXPECT_FALSE(WriteTextFile(dir_ + "nodir\\t.cmd", {"x"}));
  EXPECT_FALSE(WriteTextFile("D:\\t.cmd", {"x"}));
}

TEST(Os2FilesDevice, ShortWriteIsCounted) {
  std::optional<File> full = File::OpenOrCreate("C:\\dev\\full");
  ASSERT_TRUE(full);
  const std::string bytes = "x";
  EXPECT_EQ(full->Write(std::as_bytes(std::span(bytes))), std::nullopt);
  EXPECT_FALSE(WriteTextFile("C:\\dev\\full", {"x"}));
}

}  // namespace
}  // namespace platform
