#include "platform/in_place_write.h"

#include <fcntl.h>
#include <sys/stat.h>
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

}  // namespace

UniqueFd UnnamedFile(int folder) noexcept {
  UniqueFd file(openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (file) return file;
  const char* temporary = std::getenv("TMPDIR");
  file.Reset(open(temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC,
                  0600));
  return file;
}

InPlaceWrite WriteInPlace(int target, int content, int near) noexcept {
  struct stat old {};
  struct stat made {};
  if (fstat(target, &old) != 0 || fstat(content, &made) != 0) return Failed(errno, "");
  UniqueFd setAside;
  if (old.st_size > 0) {
    setAside = UnnamedFile(near);
    if (!setAside) return Failed(errno, "its old content could not be set aside: ");
    if (const int error = CopyBytes(target, setAside.Get(), 0)) {
      return Failed(error, "its old content could not be set aside: ");
    }
  }
  if (const int error = Reserve(target, made.st_size)) return Failed(error, "no room could be reserved for it: ");
  const int error = Overwrite(target, content, old.st_size, made.st_size);
  if (error == 0) return {};
  // Putting the old bytes back is all that is left to try; the write's own
  // error is the one told, whether or not that works.
  if (setAside) (void)CopyBytes(setAside.Get(), target, 0);
  if (ftruncate(target, old.st_size) == 0) (void)fdatasync(target);
  return Failed(error, "");
}

}  // namespace platform
