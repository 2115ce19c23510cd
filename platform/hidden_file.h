// The hidden file beside a name that a safe write fills before it takes
// the name (replaced_file.h): how it is named, made and locked, and how the
// ones of writers that died are cleared away.
//
//   RemoveDeadHiddenFiles(folder, "page.pnm");
//   HiddenFile draft = MakeHiddenFile(folder, "page.pnm", 0644);
//   ... write draft.descriptor ...
//   if (HoldsFile(folder, draft.name, draft.descriptor.Get())) renameat(...);
//
// Contract: a hidden file is named ".NAME.morvid-" and eight letters or
// digits, NAME cut to at most 200 bytes between two UTF-8 characters (a
// file system that stores UTF-16 refuses half a character), so the whole
// stays within 255 bytes. Its writer holds an flock on it for as long as
// the writer, or a program that inherited the descriptor, lives: one whose
// lock can be taken belongs to nobody and is removed. Nothing else in the
// folder is ever touched.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace platform {

// What every hidden file of `name` begins with.
[[nodiscard]] std::string HiddenFileStem(std::string_view name);
// True when `entry` is named as a hidden file of `name` is.
[[nodiscard]] bool IsHiddenFileOf(std::string_view entry, std::string_view name);

struct HiddenFile {
  UniqueFd descriptor;  // open for reading and writing, locked where the file system locks
  std::string name;     // its name in the folder
  int error = 0;        // why there is none
};

// A new hidden file of `name` in `folder`, made here and now with the
// permissions `mode` (less the process's umask), locked and still under its
// name once locked.
[[nodiscard]] HiddenFile MakeHiddenFile(int folder, std::string_view name, mode_t mode);

// Removes the hidden files of `name` in `folder` that no living writer
// holds. A folder that cannot be read is left alone.
void RemoveDeadHiddenFiles(int folder, std::string_view name) noexcept;

// True when `entry` in `folder` is the very file open as `descriptor`.
[[nodiscard]] bool HoldsFile(int folder, const std::string& entry, int descriptor) noexcept;

}  // namespace platform
