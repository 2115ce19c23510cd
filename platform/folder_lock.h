// A lock on a folder that every Morvid honours, in this process and in
// others: the scan script in the folder is written only under it.
//
//   const platform::FolderLockAttempt attempt = platform::TryLockFolder("C:\\sane\\bin\\");
//   if (attempt.busy) ...try again later...; attempt.lock is held while any copy of it lives.
//
// The lock is flock on the folder itself, so it leaves no file behind, and
// the kernel lets it go when its holder ends in any way. Programs started
// meanwhile do not inherit it.
//
// Anyone who may read the folder can take a flock on it, a user who could
// never write the script too. Such a lock is passed by: a taken lock
// counts only while the process that took it could write the folder, or
// while what it may do cannot be seen.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/lock_holders.h"

namespace platform {

struct FolderLockAttempt {
  std::shared_ptr<const void> lock;  // empty when not taken
  bool busy = false;                 // someone else holds it
  std::optional<LockHolder> holder;  // who, when busy and /proc tells it
};

// Takes the lock on the folder with the OS/2-style name `os2Folder` without
// waiting. Where the folder cannot be opened or its file system keeps no
// locks, nothing is taken and it is not busy either: the caller goes on
// without it, and finds the folder's own failure when it writes there. The
// same holds when the lock is taken only by processes that could not write
// the folder, or that took it and have ended: no Morvid passes its lock to
// another process, so such a lock guards no script.
[[nodiscard]] FolderLockAttempt TryLockFolder(std::string_view os2Folder);

// The account's name, or its number where the system has no name for it.
// The user database may be remote and slow: asked only when a holder is
// told, not at every try of the lock.
[[nodiscard]] std::string UserName(unsigned uid);

}  // namespace platform
