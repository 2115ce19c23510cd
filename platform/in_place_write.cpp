#include "platform/in_place_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/file_bytes.h"

namespace platform {
namespace {

InPlaceWrite Failed(int error, const char* what) {
  return {error, std::string(what) + std::strerror(error)};
}

// Room for `size` bytes, taken before anything is written. A file system
// that cannot reserve room is written without it.
int Reserve(int target, off_t size) noexcept {
  if (size == 0 || fallocate(target, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return 0;
  return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : errno;
}

// The target's bytes and length made those of `content`, on disk.
int Overwrite(int target, int content, off_t oldSize, off_t newSize) noexcept {
  int error = CopyBytes(content, target, 0);
  if (error == 0 && oldSize > newSize && ftruncate(target, newSize) != 0) error = errno;
  if (error == 0 && fdatasync(target) != 0) error = errno;
  return error;
}

// Whether the file system of `file` has room for what `old` has allocated.
bool RoomFor(int file, const struct stat& old) noexcept {
  struct statvfs space {};
  if (fstatvfs(file, &space) != 0) return true;  // unknown: the copy finds out
  const auto allocated = static_cast<unsigned long long>(old.st_blocks) * 512;
  return static_cast<unsigned long long>(space.f_bavail) * space.f_frsize >= allocated;
}

// The old bytes in a file with no name, or nothing where they cannot be
// kept: with `error` set when the attempt failed, clear when there was
// no room to try.
UniqueFd SetAside(int target, const struct stat& old, int near, int& error) noexcept {
  error = 0;
  if (old.st_size == 0) return {};
  UniqueFd setAside = UnnamedFile(near);
  if (!setAside) {
    error = errno;
    return {};
  }
  if (!RoomFor(setAside.Get(), old)) return {};
  error = CopyData(target, setAside.Get(), old.st_size);
  return setAside;
}

// Puts the old bytes back, holes and length too; what can be done is done.
void Restore(int target, int setAside, off_t oldSize) noexcept {
  if (setAside >= 0 && ftruncate(target, 0) == 0) (void)CopyData(setAside, target, oldSize);
  if (ftruncate(target, oldSize) == 0) (void)fdatasync(target);
}

}  // namespace

UniqueFd UnnamedFile(int folder) noexcept {
  UniqueFd file(openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (file) return file;
  const char* temporary = std::getenv("TMPDIR");
  file.Reset(open(temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC,
                  0600));
  return file;
}

InPlaceWrite WriteInPlace(int target, int content, int near, const std::function<bool()>& named) {
  struct stat old {};
  struct stat made {};
  if (fstat(target, &old) != 0 || fstat(content, &made) != 0) return Failed(errno, "");
  if (!named()) return {0, {}, true};
  int error = 0;
  const UniqueFd setAside = SetAside(target, old, near, error);
  if (error != 0) return Failed(error, "its old content could not be set aside: ");
  if (const int reserved = Reserve(target, made.st_size)) return Failed(reserved, "no room could be reserved for it: ");
  error = Overwrite(target, content, old.st_size, made.st_size);
  if (error == 0 && named()) return {};
  if (error == 0 && !setAside && old.st_size > 0)
    return {0, "the file it was moved to holds the new content: its old content could not be set aside", true};
  // Putting the old bytes back is all that is left to try; the write's own
  // error is the one told, whether or not that works.
  Restore(target, setAside ? setAside.Get() : -1, old.st_size);
  if (error != 0) return Failed(error, "");
  return {0, {}, true};
}

}  // namespace platform
