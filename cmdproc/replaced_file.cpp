#include "cmdproc/replaced_file.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cmdproc {
namespace {

// Room for the new file's prefix and suffix within a name's 255 bytes.
constexpr std::size_t KeptNameBytes = 200;

std::string NewFileName(const std::string& name) {
  static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[8] = {};
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    const auto seed = static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr));
    for (std::size_t index = 0; index < sizeof random; ++index) random[index] ^= static_cast<unsigned char>(seed >> index);
  }
  // Hidden and named after the target, so that a file left by a power cut
  // says what it was.
  std::string made = "." + name.substr(0, KeptNameBytes) + ".morvid-";
  for (const unsigned char byte : random) made += Letters[byte % (sizeof Letters - 1)];
  return made;
}

}  // namespace

ReplacedFile ReplacedFile::Open(const std::string& hostPath) {
  ReplacedFile opened;
  const std::size_t slash = hostPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
  opened.name_ = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
  if (opened.name_.empty() || opened.name_ == "." || opened.name_ == "..") {
    opened.failure_ = std::strerror(EISDIR);
    return opened;
  }
  opened.folder_.Reset(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened.folder_) {
    opened.failure_ = std::strerror(errno);
    return opened;
  }
  struct stat old {};
  if (fstatat(opened.folder_.Get(), opened.name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    opened.hadOldFile_ = true;
    if (S_ISREG(old.st_mode)) {
      // A file the user may not write stays as it is, as it would under a
      // redirection that writes in place.
      if (faccessat(opened.folder_.Get(), opened.name_.c_str(), W_OK, AT_EACCESS) != 0) {
        opened.failure_ = std::strerror(errno);
        return opened;
      }
      opened.oldMode_ = old.st_mode & 07777;
    }
    if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
      opened.file_.Reset(openat(opened.folder_.Get(), opened.name_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
      if (!opened.file_) opened.failure_ = std::strerror(errno);
      return opened;
    }
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string candidate = NewFileName(opened.name_);
    opened.file_.Reset(openat(opened.folder_.Get(), candidate.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (opened.file_) {
      opened.newName_ = std::move(candidate);
      return opened;
    }
    if (errno != EEXIST) break;
  }
  opened.failure_ = std::strerror(errno);
  return opened;
}

void ReplacedFile::StartFlush(std::uint64_t size) noexcept {
  if (!Replaces() || size <= flushStarted_) return;
  sync_file_range(file_.Get(), static_cast<off_t>(flushStarted_), static_cast<off_t>(size - flushStarted_),
                  SYNC_FILE_RANGE_WRITE);
  flushStarted_ = size;
}

int ReplacedFile::Commit() noexcept {
  if (!Replaces()) {
    // A file system that writes late (NFS, a full quota) tells the failure
    // only when the file is closed.
    const int error = close(file_.Release()) == 0 || errno == EINTR ? 0 : errno;
    return error;
  }
  int error = 0;
  if (oldMode_ && fchmod(file_.Get(), *oldMode_) != 0) error = errno;
  if (error == 0 && fdatasync(file_.Get()) != 0) error = errno;
  if (error == 0 && close(file_.Release()) != 0 && errno != EINTR) error = errno;
  if (error == 0 && renameat(folder_.Get(), newName_.c_str(), folder_.Get(), name_.c_str()) != 0) error = errno;
  if (error != 0) {
    Discard();
    return error;
  }
  newName_.clear();
  // The rename itself lasts only once the folder is on disk too.
  fsync(folder_.Get());
  folder_.Reset();
  return 0;
}

void ReplacedFile::Discard() noexcept {
  file_.Reset();
  if (!newName_.empty() && folder_) unlinkat(folder_.Get(), newName_.c_str(), 0);
  newName_.clear();
  folder_.Reset();
}

}  // namespace cmdproc
