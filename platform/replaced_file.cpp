#include "platform/replaced_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/hidden_file.h"
#include "platform/in_place_write.h"
#include "platform/os2_names.h"

namespace platform {
namespace {

// Where the folder open as `folder` is now, as the kernel knows it: it may
// have been moved or renamed since it was opened.
std::string FolderPath(int folder) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(folder), error).string();
}

std::string Text(int error) { return std::strerror(error); }

}  // namespace

ReplacedFile ReplacedFile::Open(const std::string& hostPath, OtherEntries others) {
  ReplacedFile opened;
  const std::size_t slash = hostPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
  opened.name_ = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
  if (opened.name_.empty() || opened.name_ == "." || opened.name_ == "..") {
    opened.Fail(EISDIR);
    return opened;
  }
  opened.folder_.Reset(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A folder that may be written but not read still takes a new name.
  if (!opened.folder_ && errno == EACCES) opened.folder_.Reset(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!opened.folder_) {
    opened.Fail(errno);
    return opened;
  }
  RemoveDeadHiddenFiles(opened.folder_.Get(), opened.name_);
  opened.folderPath_ = FolderPath(opened.folder_.Get());

  struct stat named {};
  if (fstatat(opened.folder_.Get(), opened.name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) {
      opened.Fail(errno);
      return opened;
    }
  } else {
    opened.hadOldFile_ = true;
    if (S_ISDIR(named.st_mode)) {
      opened.Fail(EISDIR);
      return opened;
    }
    if (S_ISREG(named.st_mode) && !opened.OpenOld(O_RDWR | O_NOFOLLOW)) return opened;
    if (S_ISLNK(named.st_mode) && others == OtherEntries::LinkFollowed) {
      // A link is written through, on purpose: people link the file to
      // share it. A link to nothing makes the file it names.
      if (!opened.OpenOld(O_RDWR | O_CREAT)) return opened;
      opened.inPlace_ = true;
    }
    if (!S_ISREG(named.st_mode) && !S_ISLNK(named.st_mode)) {
      if (others == OtherEntries::LinkFollowed) {
        opened.Fail(EINVAL);
        return opened;
      }
      if (others == OtherEntries::LinkReplaced) {
        // A device or FIFO has no bytes to keep; it is written as it is.
        opened.file_.Reset(openat(opened.folder_.Get(), opened.name_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        if (!opened.file_) opened.Fail(errno);
        opened.streamed_ = true;
        return opened;
      }
    }
  }
  opened.MakeNewFile();
  return opened;
}

void ReplacedFile::Fail(int error) {
  error_ = error;
  failure_ = Text(error);
  file_.Reset();
  old_.Reset();
  folder_.Reset();
}

bool ReplacedFile::OpenOld(int flags) {
  // Opened for writing although a rename may replace it: a file the user
  // may not write is not replaced either. Never waiting on a FIFO that a
  // link leads to.
  old_.Reset(openat(folder_.Get(), name_.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  struct stat old {};
  if (!old_ || fstat(old_.Get(), &old) != 0) {
    Fail(errno);
    return false;
  }
  if (!S_ISREG(old.st_mode)) {
    Fail(EINVAL);
    return false;
  }
  return true;
}

void ReplacedFile::MakeNewFile() {
  struct stat old {};
  if (old_ && fstat(old_.Get(), &old) != 0) {
    Fail(errno);
    return;
  }
  // Renaming would take a file with other names away from those who share
  // it under them.
  if (old_ && old.st_nlink > 1) inPlace_ = true;
  // Made with no permission the old file lacks, so that the new content is
  // never more open to others than the old was, not even for a while.
  HiddenFile made = MakeHiddenFile(folder_.Get(), name_, old_ ? old.st_mode & 0777 : 0666);
  if (made.descriptor) {
    file_ = std::move(made.descriptor);
    hiddenName_ = std::move(made.name);
  } else if (old_ && (made.error == EACCES || made.error == EPERM)) {
    // A folder that may not be written keeps a file that may: the content
    // waits in a file with no name and is then written in place.
    inPlace_ = true;
    file_ = UnnamedFile(folder_.Get());
    if (!file_) Fail(errno);
    return;
  } else {
    Fail(made.error);
    return;
  }
  if (old_ && !inPlace_) KeepOwnerGroupAndMode(old);
}

void ReplacedFile::KeepOwnerGroupAndMode(const struct stat& old) {
  struct stat made {};
  if (fstat(file_.Get(), &made) != 0) return;
  if (old.st_uid != made.st_uid) {
    // Only a privileged writer may give a file away; for the others the
    // file stays its owner's by being written in place.
    if (fchown(file_.Get(), old.st_uid, old.st_gid) != 0) {
      inPlace_ = true;
      return;
    }
    if (fstat(file_.Get(), &made) != 0) return;
  }
  // Without the group's permission those who share the file through its
  // group would lose it; the content is worth more than either, though.
  if (old.st_gid != made.st_gid && fchown(file_.Get(), static_cast<uid_t>(-1), old.st_gid) != 0) {
    notes_.push_back("its group could not be kept: " + Text(errno));
  }
  if ((old.st_mode & 07777) != (made.st_mode & 07777) && fchmod(file_.Get(), old.st_mode & 07777) != 0) {
    notes_.push_back("its mode could not be kept: " + Text(errno));
  }
}

void ReplacedFile::StartFlush(std::uint64_t size) noexcept {
  if (!Replaces() || size <= flushStarted_) return;
  sync_file_range(file_.Get(), static_cast<off_t>(flushStarted_), static_cast<off_t>(size - flushStarted_),
                  SYNC_FILE_RANGE_WRITE);
  flushStarted_ = size;
}

void ReplacedFile::FailCommit(Committed& done, int error, std::string failure) {
  done.error = error;
  done.failure = std::move(failure);
  Discard();
}

ReplacedFile::Committed ReplacedFile::Commit() {
  Committed done;
  if (!file_) {
    done.error = EBADF;
    done.failure = failure_.empty() ? Text(EBADF) : failure_;
    return done;
  }
  if (streamed_) {
    // A file system that writes late (NFS, a full quota) tells the failure
    // only when the file is closed.
    if (close(file_.Release()) != 0 && errno != EINTR) {
      done.error = errno;
      done.failure = Text(errno);
    }
    Discard();
    return done;
  }
  if (inPlace_) {
    const InPlaceWrite written = WriteInPlace(old_.Get(), file_.Get(), folder_.Get());
    if (written.error != 0) {
      FailCommit(done, written.error, written.failure);
      return done;
    }
  } else {
    // Flushed before the rename: after a crash the name holds the old
    // bytes or all of the new ones, never a file the disk has not yet
    // received.
    if (fdatasync(file_.Get()) != 0) {
      FailCommit(done, errno, Text(errno));
      return done;
    }
    if (!HoldsFile(folder_.Get(), hiddenName_, file_.Get())) {
      // Whatever lies under the new file's name now is someone else's: it
      // neither takes the name nor is removed.
      hiddenName_.clear();
      FailCommit(done, EEXIST, "another file took the place of its new file while it was written");
      return done;
    }
    if (renameat(folder_.Get(), hiddenName_.c_str(), folder_.Get(), name_.c_str()) != 0) {
      FailCommit(done, errno, Text(errno));
      return done;
    }
    hiddenName_.clear();
    // The rename itself lasts only once the folder is on disk too; until
    // then a power cut may undo it, which is worth a word but no failure.
    if (fsync(folder_.Get()) != 0) notes_.push_back("its folder could not be flushed to disk: " + Text(errno));
  }
  const std::string folderNow = FolderPath(folder_.Get());
  if (!folderNow.empty()) {
    done.where = (folderNow == "/" ? "" : folderNow) + "/" + name_;
    if (!folderPath_.empty() && folderNow != folderPath_) {
      notes_.push_back("its folder was moved while it was written: it is now " + Os2Name(done.where).value_or(done.where));
    }
  }
  done.notes = std::move(notes_);
  Discard();
  return done;
}

void ReplacedFile::Discard() noexcept {
  if (!hiddenName_.empty() && file_ && folder_ && HoldsFile(folder_.Get(), hiddenName_, file_.Get())) {
    unlinkat(folder_.Get(), hiddenName_.c_str(), 0);
  }
  hiddenName_.clear();
  file_.Reset();
  old_.Reset();
  folder_.Reset();
}

}  // namespace platform
