#include "platform/folder_lock.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "platform/os2_names.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

// Whether a lock found taken keeps a Scan waiting, and who holds it.
struct Holding {
  bool counts = true;
  std::optional<LockHolder> holder;
};

std::optional<std::string> ReadProcFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) return std::nullopt;
  return text;
}

bool HasAccessAcl(int folder) { return fgetxattr(folder, "system.posix_acl_access", nullptr, 0) > 0; }

bool HasEnded(long pid) { return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// A lock counts when a process that took it could write the folder, and
// when what a taker may do cannot be seen (another pid namespace, a /proc
// that hides other users' processes): each is waited for as an earlier
// scan. Takers that could not write the folder, and takers that have ended
// (the lock lives on in a process it was passed to), do not count.
Holding JudgeTakers(int folder) {
  struct stat info {};
  if (fstat(folder, &info) != 0) return {};
  const std::optional<std::string> locks = ReadProcFile("/proc/locks");
  if (!locks) return {};
  const std::vector<long> takers = FlockTakers(*locks, {major(info.st_dev), minor(info.st_dev), info.st_ino});
  // No line for it: let go meanwhile, or named apart from what stat tells.
  if (takers.empty()) return {};
  const FolderAccess access{info.st_mode, info.st_uid, info.st_gid, HasAccessAcl(folder)};
  for (const long pid : takers) {
    if (pid <= 0) return {};
    const std::optional<std::string> status = ReadProcFile("/proc/" + std::to_string(pid) + "/status");
    const std::optional<ProcessRights> rights = status ? ParseProcessStatus(*status) : std::nullopt;
    if (!status && HasEnded(pid)) continue;
    if (!rights) return {true, LockHolder{pid, {}, {}}};
    if (CouldWriteFolder(*rights, access)) return {true, LockHolder{pid, rights->name, rights->uid}};
  }
  return {false, std::nullopt};
}

}  // namespace

FolderLockAttempt TryLockFolder(std::string_view os2Folder) {
  const auto host = HostPath(os2Folder);
  if (!host || host->empty()) return {};
  UniqueFd folder(open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return {};
  int result = 0;
  while ((result = flock(folder.Get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (result != 0) {
    Holding holding = errno == EWOULDBLOCK ? JudgeTakers(folder.Get()) : Holding{false, std::nullopt};
    return {nullptr, holding.counts, std::move(holding.holder)};
  }
  return {std::make_shared<const UniqueFd>(std::move(folder)), false, std::nullopt};
}

std::string UserName(unsigned uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->pw_name;
  return std::to_string(uid);
}

}  // namespace platform
