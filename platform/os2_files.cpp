#include "platform/os2_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/file_bytes.h"
#include "platform/os2_names.h"
#include "platform/replaced_file.h"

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

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, {}, lower, lower);
}

// True when `folder` lists both spellings, each an entry of its own; a
// folder that cannot be read is taken to, as nothing then shows them one.
bool ListsBoth(const std::filesystem::path& folder, std::string_view a, std::string_view b) {
  DIR* stream = opendir(folder.c_str());
  if (stream == nullptr) return true;
  bool listedA = false;
  bool listedB = false;
  while (const dirent* entry = readdir(stream)) {
    listedA = listedA || entry->d_name == a;
    listedB = listedB || entry->d_name == b;
  }
  closedir(stream);
  return listedA && listedB;
}

// Two existing names with their links resolved. A file system that ignores
// case, mounted through FUSE, gives each spelling of a name an inode number
// of its own; a spelling that is no entry of its folder was found there by
// the file system's own comparison. So names equal but for case, in one
// folder, are one file unless the folder lists both. The folders are
// compared the same way, as their names may differ in case too.
bool OneFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat infoA {};
  struct stat infoB {};
  if (stat(a.c_str(), &infoA) != 0 || stat(b.c_str(), &infoB) != 0) return false;
  if (infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino) return true;
  const std::string nameA = a.filename();
  const std::string nameB = b.filename();
  if (!EqualIgnoringCase(nameA, nameB) || !OneFile(a.parent_path(), b.parent_path())) return false;
  return nameA == nameB || !ListsBoth(a.parent_path(), nameA, nameB);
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

bool SameFile(std::string_view os2A, std::string_view os2B) {
  const std::optional<std::string> hostA = HostPath(os2A);
  const std::optional<std::string> hostB = HostPath(os2B);
  if (!hostA || !hostB || hostA->empty() || hostB->empty()) return false;
  std::error_code errorA;
  std::error_code errorB;
  const std::filesystem::path fileA = std::filesystem::canonical(*hostA, errorA);
  const std::filesystem::path fileB = std::filesystem::canonical(*hostB, errorB);
  if (!errorA && !errorB) return OneFile(fileA, fileB);
  const std::filesystem::path nameA = std::filesystem::weakly_canonical(*hostA, errorA);
  if (errorA) return false;
  const std::filesystem::path nameB = std::filesystem::weakly_canonical(*hostB, errorB);
  return !errorB && nameA == nameB;
}

std::optional<File> File::OpenExisting(std::string_view name) {
  const std::optional<std::string> host = HostPath(name);
  if (!host || host->empty()) return std::nullopt;
  // Without O_NONBLOCK a FIFO would wait here for a writer that never comes.
  UniqueFd descriptor(::open(host->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!descriptor) return std::nullopt;
  // A directory, a FIFO or a device opens on POSIX, but none is a file.
  struct stat info {};
  if (fstat(descriptor.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return File(std::move(descriptor));
}

std::optional<std::size_t> File::Read(std::span<std::byte> buffer) {
  std::size_t total = 0;
  while (total < buffer.size()) {
    const ssize_t count = ::read(descriptor_.Get(), buffer.data() + total, buffer.size() - total);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::nullopt;
    if (count == 0) break;
    total += static_cast<std::size_t>(count);
  }
  return total;
}

int WriteTextFile(std::string_view name, const std::vector<std::string>& lines) {
  const std::optional<std::string> host = HostPath(name);
  if (!host || host->empty()) return ENOENT;
  std::string text;
  for (const std::string& line : lines) (text += line) += "\r\n";
  return WriteWholeFile(*host, text);
}

int WriteWholeFile(const std::string& hostPath, std::string_view text) {
  // The rename replaces whatever had the name, a link or a FIFO too, in one
  // step: a reader sees the old text or the new one, never a part.
  ReplacedFile file = ReplacedFile::Open(hostPath, OtherEntries::Replaced);
  if (!file.Ready()) return file.Error();
  if (const int error = WriteAt(file.Descriptor(), std::as_bytes(std::span(text)), 0); error != 0) return error;
  return file.Commit().error;
}

FileStartWrite WriteFileStart(std::string_view name, std::span<const std::byte> bytes) {
  using Failed = FileStartWrite::Failed;
  const std::optional<std::string> host = HostPath(name);
  if (!host || host->empty()) return {Failed::Open, ENOENT};
  ReplacedFile file = ReplacedFile::Open(*host, OtherEntries::LinkFollowed);
  if (!file.Ready()) return {Failed::Open, file.Error()};
  int error = WriteAt(file.Descriptor(), bytes, 0);
  if (error == 0 && file.OldContent() >= 0) {
    error = CopyBytes(file.OldContent(), file.Descriptor(), static_cast<off_t>(bytes.size()));
  }
  if (error == 0) error = file.Commit().error;
  if (error != 0) return {Failed::Write, error};
  return {};
}

}  // namespace platform
