// A lock on a folder that every Morvid honours, in this process and in
// others: the scan script in the folder is written only under it.
//
//   const platform::FolderLockAttempt attempt = platform::TryLockFolder("C:\\sane\\bin\\");
//   if (attempt.busy) ...try again later...; attempt.lock is held while any copy of it lives.
//
// The lock is flock on the folder itself, so it leaves no file behind, and
// the kernel lets it go when its holder ends in any way. Programs started
// meanwhile do not inherit it.
#pragma once

#include <memory>
#include <string_view>

namespace platform {

struct FolderLockAttempt {
  std::shared_ptr<const void> lock;  // empty when not taken
  bool busy = false;                 // someone else holds it
};

// Takes the lock on the folder with the OS/2-style name `os2Folder` without
// waiting. Where the folder cannot be opened or its file system keeps no
// locks, nothing is taken and it is not busy either: the caller goes on
// without it, and finds the folder's own failure when it writes there.
[[nodiscard]] FolderLockAttempt TryLockFolder(std::string_view os2Folder);

}  // namespace platform
