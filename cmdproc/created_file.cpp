/*
 * Remembers a regular file that a redirection created by its device and inode, and later unlinks
 * it only if it is still empty and unreplaced.
 */
#include "cmdproc/created_file.h"

#include <sys/stat.h>
#include <unistd.h>

namespace cmdproc {

std::optional<CreatedFile> NoteIfCreated(const std::string& hostPath, bool existedBefore, int file) {
  struct stat opened {};
  if (existedBefore || fstat(file, &opened) != 0 || !S_ISREG(opened.st_mode)) return std::nullopt;
  return CreatedFile{hostPath, opened.st_dev, opened.st_ino};
}

void RemoveIfStillEmpty(const CreatedFile& created) {
  struct stat named {};
  // Under lstat a symlink now at the name has its own inode, so it fails the match below.
  if (lstat(created.hostPath.c_str(), &named) != 0) return;
  if (named.st_dev != created.device || named.st_ino != created.inode || named.st_size != 0) return;
  unlink(created.hostPath.c_str());
}

}  // namespace cmdproc
