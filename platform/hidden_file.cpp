#include "platform/hidden_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include "text/counted_string.h"

namespace platform {
namespace {

// Room for the stem's dot and the suffix within a name's 255 bytes.
constexpr std::size_t KeptNameBytes = 200;
constexpr std::string_view Letters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t SuffixLength = 8;
// Every attempt fails only when another file took the name first, or a
// cleaner took the new file away before it was locked.
constexpr int Attempts = 16;

std::string RandomSuffix() {
  unsigned char random[SuffixLength] = {};
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    const auto seed = static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr));
    for (std::size_t index = 0; index < sizeof random; ++index) random[index] ^= static_cast<unsigned char>(seed >> index);
  }
  std::string suffix;
  for (const unsigned char byte : random) suffix += Letters[byte % Letters.size()];
  return suffix;
}

// The names in `folder`, read through a descriptor of their own so that
// the folder's stays where it is.
std::vector<std::string> Entries(int folder) {
  std::vector<std::string> names;
  UniqueFd listed(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listed) return names;
  DIR* stream = fdopendir(listed.Get());
  if (stream == nullptr) return names;
  // The stream has the descriptor now, and closes it with itself.
  [[maybe_unused]] const int owned = listed.Release();
  while (const dirent* entry = readdir(stream)) names.emplace_back(entry->d_name);
  closedir(stream);
  return names;
}

}  // namespace

std::string HiddenFileStem(std::string_view name) {
  // Hidden and named after the target, so that a file left by a power cut
  // says what it was.
  return "." + std::string(name.substr(0, morvid::CutLength(name, KeptNameBytes))) + ".morvid-";
}

bool IsHiddenFileOf(std::string_view entry, std::string_view name) {
  const std::string stem = HiddenFileStem(name);
  if (entry.size() != stem.size() + SuffixLength || !entry.starts_with(stem)) return false;
  entry.remove_prefix(stem.size());
  return std::all_of(entry.begin(), entry.end(), [](char c) { return Letters.find(c) != std::string_view::npos; });
}

HiddenFile MakeHiddenFile(int folder, std::string_view name, mode_t mode) {
  HiddenFile made;
  const std::string stem = HiddenFileStem(name);
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    std::string candidate = stem + RandomSuffix();
    made.descriptor.Reset(openat(folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!made.descriptor) {
      if (errno == EEXIST) continue;
      made.error = errno;
      return made;
    }
    // Between the creation and the lock a cleaner may take the file for a
    // dead writer's and remove it: it is ours only when, locked, it still
    // has the name. A file system that keeps no locks leaves every cleaner
    // without one too, so the file is safe unlocked there.
    if (flock(made.descriptor.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
    if (!HoldsFile(folder, candidate, made.descriptor.Get())) continue;
    made.name = std::move(candidate);
    return made;
  }
  made.descriptor.Reset();
  made.error = EEXIST;
  return made;
}

void RemoveDeadHiddenFiles(int folder, std::string_view name) noexcept {
  for (const std::string& entry : Entries(folder)) {
    if (!IsHiddenFileOf(entry, name)) continue;
    // Never a link, a FIFO or a device that someone named so; opening never
    // waits, and a file that this user may not read is not this user's.
    const UniqueFd file(openat(folder, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!file || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (flock(file.Get(), LOCK_EX | LOCK_NB) != 0) continue;
    // Locked, it is a dead writer's, provided the name still holds it: a
    // writer may have taken the name meanwhile for a file of its own.
    if (HoldsFile(folder, entry, file.Get())) unlinkat(folder, entry.c_str(), 0);
  }
}

bool HoldsFile(int folder, const std::string& entry, int descriptor) noexcept {
  struct stat named {};
  struct stat open {};
  return fstatat(folder, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(descriptor, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

}  // namespace platform
