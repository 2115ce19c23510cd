// The folder lock tried in a process of its own named "holder", as another
// Morvid tries it: as this user, or as another account (which needs root).
// Where it cannot take the lock it does what any reader of the folder can:
// it holds flocks on the folder and on the lock file it finds there.
//
//   testsupport::FolderLockHolder held(folder, testsupport::Account{testsupport::Nobody, testsupport::NoGroup, {}});
//   ASSERT_TRUE(held.Started());
//   if (held.Taken()) ...;
//   held.Kill();  // as a crash ends it
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/folder_lock.h"
#include "platform/os2_names.h"
#include "platform/process.h"

namespace testsupport {

inline constexpr uid_t Nobody = 65534;
inline constexpr gid_t NoGroup = 65534;

struct Account {
  uid_t uid = Nobody;
  gid_t gid = NoGroup;
  std::vector<gid_t> groups{};  // supplementary
};

// Holds what it took until let go, killed or destroyed.
class FolderLockHolder {
 public:
  explicit FolderLockHolder(const std::filesystem::path& folder, std::optional<Account> as = std::nullopt) {
    if (!ready_.readEnd || !release_.readEnd) return;
    const std::string os2Folder = platform::Os2Name(folder.string()).value_or("") + "\\";
    const std::filesystem::path lockFile = folder / platform::FolderLockFile;
    taker_ = fork();
    if (taker_ == 0) {
      // The test's closing of its end of the release pipe is what lets go.
      close(ready_.readEnd.Get());
      close(release_.writeEnd.Get());
      if (as && (setgroups(as->groups.size(), as->groups.data()) != 0 || setgid(as->gid) != 0 ||
                 setuid(as->uid) != 0))
        _exit(2);
      prctl(PR_SET_NAME, "holder");
      {
        const platform::FolderLockAttempt attempt = platform::TryLockFolder(os2Folder);
        if (!attempt.lock)
          for (const std::filesystem::path& path : {folder, lockFile}) flock(open(path.c_str(), O_RDONLY), LOCK_EX);
        const char taken = attempt.lock ? 1 : 0;
        if (write(ready_.writeEnd.Get(), &taken, 1) != 1) _exit(3);
        char byte = 0;
        [[maybe_unused]] const ssize_t released = read(release_.readEnd.Get(), &byte, 1);
      }
      _exit(0);
    }
    ready_.writeEnd.Reset();
    char taken = 0;
    started_ = taker_ > 0 && read(ready_.readEnd.Get(), &taken, 1) == 1;
    taken_ = started_ && taken == 1;
  }
  ~FolderLockHolder() { LetGo(); }
  FolderLockHolder(const FolderLockHolder&) = delete;
  FolderLockHolder& operator=(const FolderLockHolder&) = delete;

  [[nodiscard]] bool Started() const noexcept { return started_; }
  [[nodiscard]] bool Taken() const noexcept { return taken_; }
  [[nodiscard]] pid_t Taker() const noexcept { return taker_; }

  // Lets go of what it holds, and returns once its process has ended.
  void LetGo() {
    release_.writeEnd.Reset();
    Reap();
  }
  // Ends its process with SIGKILL, which leaves its lock file behind, and
  // returns once it is gone.
  void Kill() {
    if (taker_ > 0 && !reaped_) kill(taker_, SIGKILL);
    Reap();
  }

 private:
  void Reap() {
    if (taker_ > 0 && !reaped_) reaped_ = waitpid(taker_, nullptr, 0) == taker_;
  }

  platform::Pipe ready_ = platform::OpenPipe();    // the holder says whether it took the lock
  platform::Pipe release_ = platform::OpenPipe();  // closed by the test: the holder lets go
  pid_t taker_ = -1;
  bool started_ = false;
  bool taken_ = false;
  bool reaped_ = false;
};

}  // namespace testsupport
