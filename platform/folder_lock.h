// A lock on a folder that every Morvid honours, in this process and in
// others: the scan script in the folder is written only under it.
//
//   const platform::FolderLockAttempt attempt = platform::TryLockFolder("C:\\sane\\bin\\");
//   if (attempt.busy) ...try again later...; attempt.lock is held while any copy of it lives.
//
// The lock is the file .morvid.lock in the folder, made only where there
// is none, so only those who may write the folder can take it: a user who
// may only read it can neither take the lock nor keep anyone from it. It
// is removed when the lock is let go. It names its holder in five lines:
// the process id, the program (as /proc/PID/comm names it), the host name,
// the boot id (/proc/sys/kernel/random/boot_id) and the pid namespace (the
// link /proc/self/ns/pid). A holder that ends without letting go (killed,
// crashed, the machine switched off) leaves the file behind; the next who
// tries clears it once that holder is seen to be gone, which only this
// machine can see: a lock held elsewhere is waited for. Programs started
// meanwhile inherit nothing of it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The lock's file in the folder. It is no hidden file of the safe write
// (hidden_file.h), which leaves it alone.
inline constexpr char FolderLockFile[] = ".morvid.lock";

// The holder of a lock as the lock file tells it; what is empty is unknown.
// The program and host are as the holder wrote them: untrusted.
struct LockHolder {
  long pid = 0;
  std::string program;
  std::string host;             // only when it is another machine
  std::optional<unsigned> uid;  // the owner of the lock file, named only when told
  bool operator==(const LockHolder&) const = default;
};

struct FolderLockAttempt {
  std::shared_ptr<const void> lock;  // empty when not taken
  bool busy = false;                 // someone else holds it
  std::optional<LockHolder> holder;  // who, when busy and the lock file tells it
};

// Takes the lock on the folder with the OS/2-style name `os2Folder` without
// waiting. Where the lock file cannot be made (the folder may not be
// written, or cannot be opened), or a gone holder's file cannot be
// cleared, nothing is taken and it is not busy either: the caller goes on
// without it, and finds the folder's own failure when it writes there.
[[nodiscard]] FolderLockAttempt TryLockFolder(std::string_view os2Folder);

// "held by morvid, process 1234, user nobody", `user` naming holder.uid,
// with ", host scanpc" for another machine, leaving out what is unknown
// ("held by process 1234"). Program, user and host are shown in printable
// ASCII only, each other byte as "?", at most 32 characters each.
[[nodiscard]] std::string DescribeHolder(const LockHolder& holder, std::string_view user);

// The account's name, or its number where the system has no name for it.
// The user database may be remote and slow: asked only when a holder is
// told, not at every try of the lock.
[[nodiscard]] std::string UserName(unsigned uid);

}  // namespace platform
