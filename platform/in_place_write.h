// New content written into an existing file itself, for a file whose name
// a new file may not take without taking it from those who share it:
// another user's file, one with other names, a linked settings record.
//
//   const InPlaceWrite written = WriteInPlace(target, draft, folder);
//   if (written.error != 0) ... written.failure; the target holds its old bytes ...
//
// Contract: `target` ends up holding exactly the bytes of `content`, or,
// as far as the system lets it, the bytes and the length it had: the old
// bytes are set aside in a file with no name first and the room for the
// new ones is reserved before the first byte is written, so that a full
// disk or a quota stops the write before it begins; a write that fails
// later is undone from what was set aside. A writer killed midway leaves
// a mix, which only a rename could have avoided.
#pragma once

#include <string>

#include "platform/unique_fd.h"

namespace platform {

struct InPlaceWrite {
  int error = 0;        // 0: the target holds the new content, on disk
  std::string failure;  // why not, as the user is told
};

// `content` is read from its start; `near` is a folder on the target's
// side where the old bytes may be set aside.
[[nodiscard]] InPlaceWrite WriteInPlace(int target, int content, int near) noexcept;

// A file with no name, open for reading and writing: in `folder` where its
// file system makes one, else in the temporary folder.
[[nodiscard]] UniqueFd UnnamedFile(int folder) noexcept;

}  // namespace platform
