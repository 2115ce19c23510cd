#include "platform/folder_lock.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/os2_names.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

// Only one Morvid at a time clears the lock file of a holder that is
// gone, and judges it again first: none clears a lock taken anew after it
// judged the one before.
constexpr char ClearingFile[] = ".morvid.lock.rm";
// A holder writes itself into its lock file as soon as it has made it.
constexpr std::chrono::seconds WritingLimit{10};
constexpr std::size_t ReadLimit = 4096;
constexpr std::size_t ShownNameLimit = 32;

// What marks a process in its lock file, one line each. Its id names that
// process only on the same host, in the same boot and pid namespace.
struct Identity {
  long pid = 0;
  std::string program;
  std::string host;
  std::string boot;
  std::string pidNamespace;
};

// A host name may hold any byte, a line end too.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n') c = '?';
  return text;
}

std::string FirstLine(const std::string& path) {
  const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  std::array<char, 256> text{};
  const ssize_t size = file ? read(file.Get(), text.data(), text.size()) : -1;
  if (size <= 0) return {};
  const std::string_view whole(text.data(), static_cast<std::size_t>(size));
  return std::string(whole.substr(0, whole.find('\n')));
}

Identity Own() {
  std::array<char, HOST_NAME_MAX + 1> host{};
  if (gethostname(host.data(), host.size() - 1) != 0) host[0] = '\0';
  std::array<char, 64> pidNamespace{};
  const ssize_t size = readlink("/proc/self/ns/pid", pidNamespace.data(), pidNamespace.size() - 1);
  if (size < 0) pidNamespace[0] = '\0';
  return {getpid(), FirstLine("/proc/self/comm"), OneLine(host.data()), FirstLine("/proc/sys/kernel/random/boot_id"),
          pidNamespace.data()};
}

std::string Written(const Identity& identity) {
  return std::to_string(identity.pid) + '\n' + identity.program + '\n' + identity.host + '\n' + identity.boot +
         '\n' + identity.pidNamespace + '\n';
}

// Nothing unless all five lines are there and the first is a process id.
std::optional<Identity> ParseIdentity(std::string_view text) {
  std::array<std::string, 5> lines;
  for (std::string& line : lines) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    line = text.substr(0, end);
    text.remove_prefix(end + 1);
  }
  long pid = 0;
  const char* const last = lines[0].data() + lines[0].size();
  const auto [end, error] = std::from_chars(lines[0].data(), last, pid);
  if (error != std::errc() || end != last || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
  return Identity{pid, std::move(lines[1]), std::move(lines[2]), std::move(lines[3]), std::move(lines[4])};
}

// Whether the process a lock file names is known to have ended: that can
// be seen only on this host, where another boot means it has, and another
// pid namespace means its id names another process. An id that a process
// of another program has now was given anew, where /proc shows that.
bool HolderGone(const Identity& holder, const Identity& own) {
  if (holder.host != own.host) return false;
  if (!holder.boot.empty() && !own.boot.empty() && holder.boot != own.boot) return true;
  if (holder.pidNamespace != own.pidNamespace) return false;
  if (kill(static_cast<pid_t>(holder.pid), 0) != 0 && errno == ESRCH) return true;
  const std::string program = FirstLine("/proc/" + std::to_string(holder.pid) + "/comm");
  return !program.empty() && !holder.program.empty() && program != holder.program;
}

// The lock file `name`, made here and now for this process; nothing, with
// errno telling why (EEXIST: there is one), when it cannot be.
UniqueFd MakeLockFile(int folder, const char* name, const Identity& own) {
  UniqueFd file(openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!file) return file;
  // Whatever our umask, every writer of the folder reads it to judge it,
  // and none but us writes it. A file system without modes refuses.
  [[maybe_unused]] const int moded = fchmod(file.Get(), 0644);
  const std::string text = Written(own);
  const ssize_t written = write(file.Get(), text.data(), text.size());
  if (written != static_cast<ssize_t>(text.size())) {
    const int error = written < 0 ? errno : ENOSPC;
    unlinkat(folder, name, 0);
    errno = error;
    return {};
  }
  return file;
}

// Removes the lock file `name` only while it is the one open as `file`:
// one cleared and made anew is another holder's.
void RemoveOwnLockFile(int folder, int file, const char* name) {
  struct stat mine {};
  struct stat named {};
  if (fstat(file, &mine) == 0 && fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
    unlinkat(folder, name, 0);
}

// A taken lock. Its file stays open so that the inode number it is known
// by stays too: a file system without numbers of its own (exFAT) numbers a
// file anew each time it reads it in.
class HeldLock {
 public:
  HeldLock(UniqueFd folder, UniqueFd file) noexcept : folder_(std::move(folder)), file_(std::move(file)) {}
  ~HeldLock() { RemoveOwnLockFile(folder_.Get(), file_.Get(), FolderLockFile); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  UniqueFd folder_;
  UniqueFd file_;
};

// What is under a lock file's name: nothing, or a file and the holder it
// names (none when it is unreadable, not a plain file, or not as a holder
// writes it).
struct FoundLock {
  bool present = false;
  struct stat info {};
  std::optional<Identity> holder;
};

FoundLock FindLockFile(int folder, const char* name) {
  FoundLock found;
  // Not waiting: a FIFO under the name opens at once.
  const UniqueFd file(openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  found.present = file ? fstat(file.Get(), &found.info) == 0
                       : fstatat(folder, name, &found.info, AT_SYMLINK_NOFOLLOW) == 0;
  if (!found.present || !file || !S_ISREG(found.info.st_mode)) return found;
  std::string text(ReadLimit, '\0');
  const ssize_t size = read(file.Get(), text.data(), text.size());
  if (size < 0) return found;
  text.resize(static_cast<std::size_t>(size));
  found.holder = ParseIdentity(text);
  return found;
}

// A lock file that names no holder longer than writing one takes was left
// by a holder that died before it wrote itself in, or whose words a power
// cut lost.
bool Gone(const FoundLock& found, const Identity& own) {
  if (found.holder) return HolderGone(*found.holder, own);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const std::chrono::seconds age(now.tv_sec - found.info.st_mtim.tv_sec);
  return age > WritingLimit || age < -WritingLimit;
}

LockHolder Holder(const FoundLock& found, const Identity& own) {
  if (!found.holder) return {0, {}, {}, found.info.st_uid};
  const Identity& holder = *found.holder;
  return {holder.pid, holder.program, holder.host == own.host ? std::string() : holder.host, found.info.st_uid};
}

enum class Clearing { Done, Elsewhere, Impossible };

Clearing ClearGoneLock(int folder, const Identity& own) {
  const UniqueFd clearing = MakeLockFile(folder, ClearingFile, own);
  if (!clearing) {
    if (errno != EEXIST) return Clearing::Impossible;
    // A Morvid that died while clearing leaves its file, which goes at once
    // without a clearing of its own: two could then clear together only if
    // that death, within the microseconds a clearing takes, met two others
    // clearing at the same moment.
    const FoundLock other = FindLockFile(folder, ClearingFile);
    if (other.present && !Gone(other, own)) return Clearing::Elsewhere;
    return !other.present || unlinkat(folder, ClearingFile, 0) == 0 || errno == ENOENT ? Clearing::Done
                                                                                         : Clearing::Impossible;
  }
  const FoundLock found = FindLockFile(folder, FolderLockFile);
  const bool cleared =
      !found.present || !Gone(found, own) || unlinkat(folder, FolderLockFile, 0) == 0 || errno == ENOENT;
  RemoveOwnLockFile(folder, clearing.Get(), ClearingFile);
  return cleared ? Clearing::Done : Clearing::Impossible;
}

std::string Shown(std::string_view name) {
  std::string shown(name.substr(0, ShownNameLimit));
  for (char& c : shown)
    if (c < 0x20 || c > 0x7e) c = '?';
  return shown;
}

}  // namespace

FolderLockAttempt TryLockFolder(std::string_view os2Folder) {
  const auto host = HostPath(os2Folder);
  if (!host || host->empty()) return {};
  UniqueFd folder(open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return {};
  const Identity own = Own();
  // A lock let go, or a gone holder's cleared, between two steps is tried
  // again: a few rounds, which no one else can keep going.
  for (int round = 0; round < 3; ++round) {
    if (UniqueFd file = MakeLockFile(folder.Get(), FolderLockFile, own))
      return {std::make_shared<const HeldLock>(std::move(folder), std::move(file)), false, std::nullopt};
    if (errno != EEXIST) return {};
    const FoundLock found = FindLockFile(folder.Get(), FolderLockFile);
    if (!found.present) continue;
    if (!Gone(found, own)) return {nullptr, true, Holder(found, own)};
    const Clearing clearing = ClearGoneLock(folder.Get(), own);
    // A gone holder's lock guards nothing, even where it cannot be cleared.
    if (clearing == Clearing::Impossible) return {};
    if (clearing == Clearing::Elsewhere) break;
  }
  return {nullptr, true, std::nullopt};
}

std::string DescribeHolder(const LockHolder& holder, std::string_view user) {
  std::string text;
  const auto add = [&text](std::string_view piece) { text.append(text.empty() ? "held by " : ", ").append(piece); };
  if (!holder.program.empty()) add(Shown(holder.program));
  if (holder.pid > 0) add("process " + std::to_string(holder.pid));
  if (!user.empty()) add("user " + Shown(user));
  if (!holder.host.empty()) add("host " + Shown(holder.host));
  return text;
}

std::string UserName(unsigned uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->pw_name;
  return std::to_string(uid);
}

}  // namespace platform
