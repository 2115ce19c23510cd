#include "platform/os2_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <tuple>

#include "platform/os2_names.h"

namespace platform {
namespace {

bool HasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

// fnmatch with "[" taken literally: escape it, and the escape character too.
std::string LiteralBrackets(std::string_view pattern) {
  std::string escaped;
  for (const char c : pattern) {
    if (c == '[' || c == ']' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

bool AnyEntryMatches(const std::string& directory, const std::string& pattern) {
  DIR* stream = opendir(directory.empty() ? "." : directory.c_str());
  if (stream == nullptr) return false;
  const std::string escaped = LiteralBrackets(pattern);
  bool found = false;
  while (const dirent* entry = readdir(stream)) {
    const std::string_view entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    if (fnmatch(escaped.c_str(), entry->d_name, 0) == 0) {
      found = true;
      break;
    }
  }
  closedir(stream);
  return found;
}

// Writes until everything is out or the device refuses more; the count
// written, or nothing when not a single byte could be written.
std::optional<std::size_t> WriteAll(int descriptor, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t total = 0;
  while (total < size) {
    const ssize_t count = ::write(descriptor, bytes + total, size - total);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && total == 0) return std::nullopt;
    if (count <= 0) break;
    total += static_cast<std::size_t>(count);
  }
  return total;
}

std::optional<File> Open(std::string_view name, int flags, auto make) {
  const std::optional<std::string> host = HostPath(name);
  if (!host || host->empty()) return std::nullopt;
  // Without O_NONBLOCK a FIFO would wait here for a writer that never comes.
  const int descriptor = ::open(host->c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (descriptor < 0) return std::nullopt;
  // A directory, a FIFO or a device opens on POSIX, but none is a file.
  struct stat info {};
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(descriptor);
    return std::nullopt;
  }
  return make(descriptor);
}

struct NewFile {
  std::string path;
  int descriptor;
};

// A file of a name of its own in the directory of `path`, created here and
// now (never an entry that someone else put there), with the permissions
// that the process gives new files.
std::optional<NewFile> NewFileBeside(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string stem = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".new-" +
                           std::to_string(::getpid()) + "-";
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = stem + std::to_string(attempt);
    const int descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor >= 0) return NewFile{std::move(candidate), descriptor};
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

using Failed = FileStartWrite::Failed;

// Writes all of `size` bytes at `offset`; 0, or the error number of the
// write that stopped short. `written` counts what reached the file.
int WriteAt(int descriptor, const std::byte* data, std::size_t size, off_t offset, std::size_t& written) {
  written = 0;
  while (written < size) {
    const ssize_t count = ::pwrite(descriptor, data + written, size - written, offset + static_cast<off_t>(written));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return errno;
    if (count == 0) return ENOSPC;
    written += static_cast<std::size_t>(count);
  }
  return 0;
}

// Reads up to `size` bytes at `offset` into `data`; 0, or the error number.
int ReadAt(int descriptor, std::byte* data, std::size_t size, off_t offset, std::size_t& read) {
  read = 0;
  while (read < size) {
    const ssize_t count = ::pread(descriptor, data + read, size - read, offset + static_cast<off_t>(read));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return errno;
    if (count == 0) break;
    read += static_cast<std::size_t>(count);
  }
  return 0;
}

// Copies the bytes of `from` behind `offset` to the same place in `to`.
int CopyTail(int from, int to, off_t offset) {
  std::byte buffer[65536];
  for (;;) {
    std::size_t read = 0;
    std::size_t written = 0;
    if (const int error = ReadAt(from, buffer, sizeof buffer, offset, read)) return error;
    if (read == 0) return 0;
    if (const int error = WriteAt(to, buffer, read, offset, written)) return error;
    offset += static_cast<off_t>(read);
  }
}

// Flushes the folder of `path`, so that a rename in it survives a power cut.
// A folder that may be written but not read cannot be opened to be flushed;
// the file's own bytes are on disk then, only its name may be lost.
int FlushFolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return 0;
  const int error = ::fsync(descriptor) == 0 ? 0 : errno;
  ::close(descriptor);
  return error;
}

// The file under `path` (open as `old`, or -1 when there is none) replaced
// by a new one that takes its mode and the bytes behind `bytes`.
FileStartWrite ReplaceWhole(const std::string& path, int old, std::span<const std::byte> bytes) {
  std::optional<NewFile> draft = NewFileBeside(path);
  if (!draft) return {Failed::Open, errno};
  int error = 0;
  struct stat info {};
  if (old >= 0 && (::fstat(old, &info) != 0 || ::fchmod(draft->descriptor, info.st_mode & 07777) != 0)) error = errno;
  std::size_t written = 0;
  if (error == 0) error = WriteAt(draft->descriptor, bytes.data(), bytes.size(), 0, written);
  if (error == 0 && old >= 0) error = CopyTail(old, draft->descriptor, static_cast<off_t>(bytes.size()));
  // Flushed before the rename: after a crash the name holds the old bytes
  // or all of the new ones, never a file the disk has not yet received.
  if (error == 0 && ::fsync(draft->descriptor) != 0) error = errno;
  if (::close(draft->descriptor) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(draft->path.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(draft->path.c_str());
    return {Failed::Write, error};
  }
  if (const int flushError = FlushFolderOf(path)) return {Failed::Write, flushError};
  return {};
}

// Writes `bytes` over the start of the open file itself; when that falls
// short, the bytes it had there and its length are put back.
FileStartWrite WriteInPlace(int descriptor, std::span<const std::byte> bytes) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return {Failed::Write, errno};
  std::vector<std::byte> before(bytes.size());
  std::size_t kept = 0;
  if (const int error = ReadAt(descriptor, before.data(), before.size(), 0, kept)) return {Failed::Write, error};
  std::size_t written = 0;
  int error = WriteAt(descriptor, bytes.data(), bytes.size(), 0, written);
  if (error == 0 && ::fsync(descriptor) != 0) error = errno;
  if (error == 0) return {};
  // Putting the old bytes back is all that is left to try; the write's own
  // error is the one told, whether or not that works.
  std::size_t putBack = 0;
  (void)WriteAt(descriptor, before.data(), std::min(written, kept), 0, putBack);
  if (written > kept) std::ignore = ::ftruncate(descriptor, info.st_size);
  (void)::fsync(descriptor);
  return {Failed::Write, error};
}

}  // namespace

bool FileExists(std::string_view pattern) {
  const std::optional<std::string> host = HostPath(pattern);
  if (!host || host->empty()) return false;
  const std::size_t slash = host->find_last_of('/');
  const std::string directory = slash == std::string::npos ? "" : host->substr(0, slash + 1);
  const std::string last = slash == std::string::npos ? *host : host->substr(slash + 1);
  if (!HasWildcard(last)) {
    struct stat info {};
    return lstat(host->c_str(), &info) == 0;
  }
  return AnyEntryMatches(directory, last);
}

File::File(File&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    descriptor_ = other.descriptor_;
    other.descriptor_ = -1;
  }
  return *this;
}

File::~File() { Close(); }

std::optional<File> File::OpenExisting(std::string_view name) {
  return Open(name, O_RDONLY, [](int descriptor) { return File(descriptor); });
}

std::optional<File> File::OpenOrCreate(std::string_view name) {
  return Open(name, O_RDWR | O_CREAT, [](int descriptor) { return File(descriptor); });
}

std::optional<std::size_t> File::Read(std::span<std::byte> buffer) {
  std::size_t total = 0;
  while (total < buffer.size()) {
    const ssize_t count = ::read(descriptor_, buffer.data() + total, buffer.size() - total);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::nullopt;
    if (count == 0) break;
    total += static_cast<std::size_t>(count);
  }
  return total;
}

std::optional<std::size_t> File::Write(std::span<const std::byte> bytes) {
  return WriteAll(descriptor_, bytes.data(), bytes.size());
}

void File::Close() noexcept {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

bool WriteTextFile(std::string_view name, const std::vector<std::string>& lines) {
  const std::optional<std::string> host = HostPath(name);
  if (!host || host->empty()) return false;
  std::optional<NewFile> draft = NewFileBeside(*host);
  if (!draft) return false;
  std::string text;
  for (const std::string& line : lines) (text += line) += "\r\n";
  const std::optional<std::size_t> written = WriteAll(draft->descriptor, text.data(), text.size());
  const bool closed = ::close(draft->descriptor) == 0;
  // The rename replaces whatever had the name, a link or a FIFO too, in one
  // step: a reader sees the old text or the new one, never a part.
  if (closed && written == text.size() && ::rename(draft->path.c_str(), host->c_str()) == 0) return true;
  ::unlink(draft->path.c_str());
  return false;
}

FileStartWrite WriteFileStart(std::string_view name, std::span<const std::byte> bytes) {
  const std::optional<std::string> host = HostPath(name);
  if (!host || host->empty()) return {Failed::Open, ENOENT};
  // Opened for writing although only its tail is read: a file the user may
  // not write is not replaced either.
  const int old = ::open(host->c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (old < 0 && errno == ENOENT) return ReplaceWhole(*host, -1, bytes);
  // A link is written through, on purpose: people link the file to share it.
  const bool link = old < 0 && errno == ELOOP;
  const int file = link ? ::open(host->c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666) : old;
  if (file < 0) return {Failed::Open, errno};
  FileStartWrite result{Failed::Open, EINVAL};
  struct stat info {};
  if (::fstat(file, &info) != 0) {
    result.error = errno;
  } else if (S_ISREG(info.st_mode)) {
    // Renaming would take a file with other names, or of another owner,
    // away from those who share it.
    const bool shared = link || info.st_nlink > 1 || info.st_uid != ::geteuid();
    result = shared ? WriteInPlace(file, bytes) : ReplaceWhole(*host, file, bytes);
  }
  ::close(file);
  return result;
}

}  // namespace platform
