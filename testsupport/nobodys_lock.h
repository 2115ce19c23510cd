// A flock on a folder held by the user nobody, in a process of its own
// named "holder" that opens the folder read-only, as any user who may read
// a folder can. Needs root, to become nobody.
//
//   const testsupport::NobodysLock held(folder, testsupport::NobodysLock::Kept);
//   ASSERT_TRUE(held.Held());
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/process.h"

namespace testsupport {

inline constexpr uid_t Nobody = 65534;
inline constexpr gid_t NoGroup = 65534;

// Held until destroyed. Passed on, the process that took the lock hands it
// to a child of its own and ends, as a shell's "flock 9" does.
class NobodysLock {
 public:
  enum Passing { Kept, PassedOn };

  NobodysLock(const std::filesystem::path& folder, Passing passing) {
    if (!ready_.readEnd || !release_.readEnd) return;
    const std::string path = folder.string();
    taker_ = fork();
    if (taker_ == 0) {
      // Each side keeps only the ends it uses: the test's closing of its
      // end is what lets go, and the holder's end of the lock pipe its end.
      close(ready_.readEnd.Get());
      close(release_.writeEnd.Get());
      if (setgroups(0, nullptr) != 0 || setgid(NoGroup) != 0 || setuid(Nobody) != 0) _exit(2);
      prctl(PR_SET_NAME, "holder");
      const int held = open(path.c_str(), O_RDONLY | O_DIRECTORY);
      if (held < 0 || flock(held, LOCK_EX | LOCK_NB) != 0) _exit(3);
      if (passing == PassedOn) {
        const pid_t child = fork();
        if (child != 0) _exit(child < 0 ? 4 : 0);
      }
      char byte = 1;
      if (write(ready_.writeEnd.Get(), &byte, 1) != 1) _exit(5);
      [[maybe_unused]] const ssize_t released = read(release_.readEnd.Get(), &byte, 1);  // until the test lets go
      _exit(0);
    }
    ready_.writeEnd.Reset();
    char byte = 0;
    held_ = taker_ > 0 && read(ready_.readEnd.Get(), &byte, 1) == 1;
    // The taker of a lock it passed on is gone, not a zombie.
    if (passing == PassedOn && taker_ > 0) reaped_ = waitpid(taker_, nullptr, 0) == taker_;
  }
  ~NobodysLock() {
    release_.writeEnd.Reset();
    char byte = 0;
    // The holder has let go once the last copy of the ready pipe is closed.
    while (taker_ > 0 && read(ready_.readEnd.Get(), &byte, 1) > 0) {
    }
    if (taker_ > 0 && !reaped_) waitpid(taker_, nullptr, 0);
  }
  NobodysLock(const NobodysLock&) = delete;
  NobodysLock& operator=(const NobodysLock&) = delete;

  [[nodiscard]] bool Held() const noexcept { return held_; }
  [[nodiscard]] pid_t Taker() const noexcept { return taker_; }

 private:
  platform::Pipe ready_ = platform::OpenPipe();    // the holder says it holds the lock
  platform::Pipe release_ = platform::OpenPipe();  // closed by the test: the holder lets go
  pid_t taker_ = -1;
  bool held_ = false;
  bool reaped_ = false;
};

}  // namespace testsupport
