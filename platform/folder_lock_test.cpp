// The folder lock against real locks: one held in this process, and, when
// the test runs as root, one held by the user nobody in a process of its
// own, on folders nobody may or may not write.
#include "platform/folder_lock.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/os2_names.h"
#include "testsupport/nobodys_lock.h"
#include "testsupport/temp_directory.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

using testsupport::Nobody;
using testsupport::NoGroup;

std::string Os2Folder(const fs::path& folder) { return Os2Name(folder.string()).value() + "\\"; }

// Whether /proc/locks names a process as the taker of a flock on `folder`:
// in a pid namespace below the first, a taker that ended shows as 0.
bool TakerShown(const fs::path& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return false;
  std::ifstream stream("/proc/locks");
  const std::string locks{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  for (const long pid : FlockTakers(locks, {major(info.st_dev), minor(info.st_dev), info.st_ino}))
    if (pid > 0) return true;
  return false;
}

std::string FirstLine(const fs::path& file) {
  std::ifstream stream(file);
  std::string line;
  std::getline(stream, line);
  return line;
}

class FolderLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = testsupport::MakeTempDirectory("morvid lock ");
    folder_ = directory_ / "sane bin";
    fs::create_directory(folder_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  const fs::path& Folder() const noexcept { return folder_; }
  const fs::path& Directory() const noexcept { return directory_; }

 private:
  fs::path directory_;
  fs::path folder_;
};

TEST_F(FolderLockTest, ALockHeldElsewhereInThisProcessIsBusyAndNamesItsHolder) {
  FolderLockAttempt first = TryLockFolder(Os2Folder(Folder()));
  ASSERT_TRUE(first.lock);
  EXPECT_FALSE(first.holder);

  const FolderLockAttempt second = TryLockFolder(Os2Folder(Folder()));
  EXPECT_TRUE(second.busy);
  EXPECT_FALSE(second.lock);
  EXPECT_EQ(second.holder, (LockHolder{getpid(), FirstLine("/proc/self/comm"), geteuid()}));
  const passwd* me = getpwuid(geteuid());
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(UserName(geteuid()), me->pw_name);
  EXPECT_EQ(UserName(4000000000U), "4000000000") << "an account the system has no name for";

  first.lock.reset();
  EXPECT_TRUE(TryLockFolder(Os2Folder(Folder())).lock);
}

TEST_F(FolderLockTest, AnotherUsersLockCountsOnlyWhileItsTakerCouldWriteTheFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to hold the lock as the user nobody";
  // Nobody may pass through the test's folder to reach the one locked.
  fs::permissions(Directory(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  using enum testsupport::NobodysLock::Passing;
  struct Row {
    const char* name;
    mode_t mode;
    uid_t owner;
    gid_t group;
    testsupport::NobodysLock::Passing passing;
    bool busy;
  };
  const Row rows[] = {
      {"a reader who may not write", 0755, 0, 0, Kept, false},
      {"a reader in a shared folder without write", 01755, 0, NoGroup, Kept, false},
      {"a writer through the others' bits", 0777, 0, 0, Kept, true},
      {"a writer as the folder's owner", 0755, Nobody, 0, Kept, true},
      {"a writer through its group", 0775, 0, NoGroup, Kept, true},
      {"a lock passed on by a writer that ended", 0777, 0, 0, PassedOn, false},
  };
  bool takerUnseen = false;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(chown(Folder().c_str(), row.owner, row.group), 0);
    ASSERT_EQ(chmod(Folder().c_str(), row.mode), 0);
    const testsupport::NobodysLock held(Folder(), row.passing);
    ASSERT_TRUE(held.Held());
    if (!TakerShown(Folder())) {
      takerUnseen = true;
      continue;
    }

    const FolderLockAttempt attempt = TryLockFolder(Os2Folder(Folder()));
    EXPECT_EQ(attempt.busy, row.busy);
    // Passed by, the lock is not taken either: its holder keeps it.
    EXPECT_FALSE(attempt.lock);
    const std::optional<LockHolder> named =
        row.busy ? std::optional(LockHolder{held.Taker(), "holder", Nobody}) : std::nullopt;
    EXPECT_EQ(attempt.holder, named);
  }
  if (takerUnseen) GTEST_SKIP() << "rows skipped: this pid namespace does not show who took the lock";
}

}  // namespace
}  // namespace platform
