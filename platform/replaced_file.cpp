#include "platform/replaced_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

// Why an entry that is no file cannot be written as one.
std::string NotAFile(mode_t mode) {
  if (S_ISFIFO(mode)) return "it is a FIFO (a named pipe), not a file";
  if (S_ISSOCK(mode)) return "it is a socket, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
  return "it is not a file";
}

// A sticky folder lets only an entry's owner, the folder's owner and the
// privileged replace it.
bool StickyKeeps(const struct stat& folder, const struct stat& entry) noexcept {
  const uid_t self = geteuid();
  return (folder.st_mode & S_ISVTX) != 0 && self != 0 && entry.st_uid != self && folder.st_uid != self;
}

// renameat2's RENAME_NOREPLACE, with a look first where the file system
// lacks it (FUSE's exFAT).
int RenameUnlessTaken(int folder, const std::string& from, const std::string& to) noexcept {
  if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat taken {};
  if (fstatat(folder, to.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(folder, from.c_str(), folder, to.c_str()) == 0 ? 0 : errno;
}

// "page-2.pnm" for "page.pnm": the extension, which says the format, stays.
std::string BesideName(const std::string& name, int number) {
  const std::size_t dot = name.find_last_of('.');
  const std::size_t stemEnd = dot == std::string::npos || dot == 0 ? name.size() : dot;
  return name.substr(0, stemEnd) + "-" + std::to_string(number) + name.substr(stemEnd);
}

std::string TemporaryFolder() {
  const char* temporary = std::getenv("TMPDIR");
  return temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp";
}

// Far more files of one name than anyone keeps beside it.
constexpr int MostBesideNames = 99;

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
  if (!opened.folder_ && errno == EACCES) {
    opened.folder_.Reset(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    opened.folderReadable_ = false;
  }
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
    const bool link = S_ISLNK(named.st_mode);
    if (!S_ISREG(named.st_mode) && !link && others != OtherEntries::Replaced) {
      opened.Fail(EINVAL, NotAFile(named.st_mode));
      return opened;
    }
    if (S_ISREG(named.st_mode)) {
      if (!opened.OpenOld(O_RDWR | O_NOFOLLOW)) return opened;
    } else if (link && others == OtherEntries::LinkFollowed) {
      // A link is written through, on purpose: people link the file to
      // share it. A link to nothing makes the file it names.
      if (!opened.OpenOld(O_RDWR | O_CREAT)) return opened;
      opened.inPlace_ = true;
      opened.followed_ = true;
    } else if (struct stat folderStat {}; fstat(opened.folder_.Get(), &folderStat) == 0 &&
                                          StickyKeeps(folderStat, named)) {
      // Renamed over at the end, which the folder would refuse then.
      opened.Fail(EPERM, std::string(link ? "it is another user's link" : "it is another user's entry") +
                             " in a shared folder, which only its owner may replace");
      return opened;
    }
  }
  opened.MakeNewFile();
  return opened;
}

void ReplacedFile::Fail(int error) { Fail(error, Text(error)); }

void ReplacedFile::Fail(int error, std::string failure) {
  error_ = error;
  failure_ = std::move(failure);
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
    Fail(EINVAL, NotAFile(old.st_mode));
    return false;
  }
  return true;
}

bool ReplacedFile::NameHoldsOld() const noexcept {
  struct stat opened {};
  struct stat named {};
  if (fstat(old_.Get(), &opened) != 0 || opened.st_nlink == 0) return false;
  if (fstatat(folder_.Get(), name_.c_str(), &named, followed_ ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return false;
  return named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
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
  if (!file_ || size <= flushStarted_) return;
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
  if (inPlace_) {
    CommitInPlace(done);
    if (done.error != 0) return done;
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
  }
  // The rename itself lasts only once the folder is on disk too; until
  // then a power cut may undo it, which is worth a word but no failure. A
  // folder that may only be written cannot be opened to be flushed.
  if (!inPlace_ && folderReadable_ && fsync(folder_.Get()) != 0)
    notes_.push_back("its folder could not be flushed to disk: " + Text(errno));
  if (const std::string folderNow = FolderPath(folder_.Get());
      !folderNow.empty() && !folderPath_.empty() && folderNow != folderPath_) {
    done.where = (folderNow == "/" ? "" : folderNow) + "/" + name_;
    notes_.push_back("its folder was moved while it was written: it is now " + Os2Name(done.where).value_or(done.where));
  }
  done.notes = std::move(notes_);
  Discard();
  return done;
}

void ReplacedFile::CommitInPlace(Committed& done) {
  const InPlaceWrite written = WriteInPlace(old_.Get(), file_.Get(), folder_.Get(), [this] { return NameHoldsOld(); });
  if (written.left) {
    TakeFreedName(done, written.failure);
  } else if (written.error != 0) {
    KeepBeside(done, written.error, written.failure);
  }
}

void ReplacedFile::TakeFreedName(Committed& done, const std::string& why) {
  const std::string left = "the file at its name was moved or removed while it was written" +
                           (why.empty() ? std::string() : " (" + why + ")");
  // A followed link's file may have gone anywhere; the link stays as it is.
  if (!followed_ && !hiddenName_.empty() && fdatasync(file_.Get()) == 0 &&
      HoldsFile(folder_.Get(), hiddenName_, file_.Get())) {
    if (const int error = RenameUnlessTaken(folder_.Get(), hiddenName_, name_); error != 0) {
      done.nameChanged = true;
      KeepBeside(done, error, left + ", and " + (error == EEXIST ? "another file has its name now" : Text(error)));
      return;
    }
    hiddenName_.clear();
    inPlace_ = false;
    notes_.push_back("the file it held was moved or removed while it was written, so this is a new file");
    return;
  }
  done.nameChanged = true;
  KeepBeside(done, ENOENT, left);
}

void ReplacedFile::KeepBeside(Committed& done, int error, const std::string& why) {
  done.error = error;
  int keepError = fdatasync(file_.Get()) == 0 ? ENOENT : errno;
  if (keepError == ENOENT && !hiddenName_.empty() && HoldsFile(folder_.Get(), hiddenName_, file_.Get())) {
    for (int number = 2; number <= MostBesideNames && done.keptAs.empty(); ++number) {
      const std::string beside = BesideName(name_, number);
      keepError = RenameUnlessTaken(folder_.Get(), hiddenName_, beside);
      if (keepError == 0) {
        hiddenName_.clear();
        const std::string folderNow = FolderPath(folder_.Get());
        done.keptAs = (folderNow == "/" ? "" : folderNow) + "/" + beside;
      } else if (keepError != EEXIST) {
        break;
      }
    }
  } else if (keepError == ENOENT && hiddenName_.empty()) {
    // A file with no name is linked into the folder, or else into the
    // temporary folder it was made in.
    const std::string self = "/proc/self/fd/" + std::to_string(file_.Get());
    const std::string folder = FolderPath(folder_.Get());
    for (const std::string& place : {folder, TemporaryFolder()}) {
      const UniqueFd placeFolder(open(place.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      for (int number = place == folder ? 2 : 1; placeFolder && number <= MostBesideNames && done.keptAs.empty();
           ++number) {
        const std::string beside = number == 1 ? name_ : BesideName(name_, number);
        keepError = linkat(AT_FDCWD, self.c_str(), placeFolder.Get(), beside.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
        if (keepError == 0) done.keptAs = (place == "/" ? "" : place) + "/" + beside;
        if (keepError != 0 && keepError != EEXIST) break;
      }
      if (!done.keptAs.empty()) break;
    }
  }
  done.failure = why + (done.keptAs.empty()
                            ? "; the new content could not be kept either: " + Text(keepError)
                            : "; the new content is kept as " + Os2Name(done.keptAs).value_or(done.keptAs));
  Discard();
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
