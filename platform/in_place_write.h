// New content written into an existing file itself, for a file whose name
// a new file may not take without taking it from those who share it:
// another user's file, one with other names, a linked settings record.
//
//   const InPlaceWrite written = WriteInPlace(target, draft, folder, [&] { return NameHolds(target); });
//   if (written.left) ... the name no longer holds the target: nothing of it was changed ...
//   else if (written.error != 0) ... written.failure; the target holds its old bytes ...
//
// Contract: `target` ends up holding exactly the bytes of `content`, or,
// as far as the system lets it, the bytes and the length it had. Before
// the first byte is written, and again once all are on disk, `named` says
// whether the name still holds the target: a file renamed away or removed
// meanwhile is not written, or gets its old bytes back.
//
// The old bytes are set aside in a file with no name first, as much as the
// file has allocated (its holes stay holes), and the room for the new ones
// is reserved, so that a full disk or a quota stops the write before it
// begins. The copy is kept although the reservation already keeps a full
// disk from cutting the write: a reservation promises nothing on a file
// system that copies on write or cannot reserve (FUSE's FAT), a disk may
// fail midway, and only the copy can give the old bytes back to a file
// renamed away during the write. It is left out where the free space could
// not hold it, rather than filling the disk: the write then goes on under
// the reservation alone. A writer killed midway leaves a mix, which only a
// rename could have avoided.
#pragma once

#include <functional>
#include <string>

#include "platform/unique_fd.h"

namespace platform {

struct InPlaceWrite {
  int error = 0;        // 0: the target holds the new content, on disk
  std::string failure;  // why not, as the user is told
  bool left = false;    // the target left its name: it keeps its old bytes (`failure` says where it could not)
};

// `content` is read from its start; `near` is a folder on the target's
// side where the old bytes may be set aside.
[[nodiscard]] InPlaceWrite WriteInPlace(int target, int content, int near, const std::function<bool()>& named);

// A file with no name, open for reading and writing: in `folder` where its
// file system makes one, else in the temporary folder.
[[nodiscard]] UniqueFd UnnamedFile(int folder) noexcept;

}  // namespace platform
