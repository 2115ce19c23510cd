/*
 * Records the file under an OS/2-style name by device, inode, size and modification time, to
 * compare against later.
 */
#include "platform/session/session_end.h"

#include <sys/stat.h>

#include "platform/os2_names.h"

namespace platform {

FileMark MarkOf(const std::string& os2Name) {
  const std::optional<std::string> host = os2Name.empty() ? std::nullopt : HostPath(os2Name);
  struct stat status {};
  // lstat marks a link itself; an unmapped or missing name gives a mark without a file.
  if (!host || lstat(host->c_str(), &status) != 0) return {};
  return {true, status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

OutputNow OutputAgainst(const std::string& os2Name, const FileMark& before) {
  const FileMark now = MarkOf(os2Name);
  if (!now.exists) return OutputNow::NoFile;
  return now == before ? OutputNow::Untouched : OutputNow::Changed;
}

}  // namespace platform
