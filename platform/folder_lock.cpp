#include "platform/folder_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/os2_names.h"

namespace platform {
namespace {

struct HeldFolder {
  explicit HeldFolder(int descriptor) noexcept : descriptor(descriptor) {}
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder() { close(descriptor); }
  int descriptor;
};

}  // namespace

FolderLockAttempt TryLockFolder(std::string_view os2Folder) {
  const auto host = HostPath(os2Folder);
  if (!host || host->empty()) return {};
  const int folder = open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return {};
  int result = 0;
  while ((result = flock(folder, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (result != 0) {
    const bool busy = errno == EWOULDBLOCK;
    close(folder);
    return {nullptr, busy};
  }
  return {std::make_shared<const HeldFolder>(folder), false};
}

}  // namespace platform
