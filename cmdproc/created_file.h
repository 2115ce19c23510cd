// A file a redirection created, remembered so that a program that fails
// without writing to it does not leave it behind: the next Scan would ask
// about overwriting an image that never was.
//
//   const auto created = NoteIfCreated(hostPath, existedBefore, file);
//   ... the program fails ...
//   if (created) RemoveIfStillEmpty(*created);
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace cmdproc {

struct CreatedFile {
  std::string hostPath;
  dev_t device = 0;
  ino_t inode = 0;
};

// The file open as `file` at `hostPath`, when it did not exist before.
[[nodiscard]] std::optional<CreatedFile> NoteIfCreated(const std::string& hostPath, bool existedBefore, int file);

// Removes the file when it is empty and its name still leads to it (not to
// another file put there since).
void RemoveIfStillEmpty(const CreatedFile& created);

}  // namespace cmdproc
