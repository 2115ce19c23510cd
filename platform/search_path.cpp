/*
 * Walks PATH one colon at a time, copying each non-empty directory in order; an unset PATH gives
 * none.
 */
#include "platform/search_path.h"

#include <cstdlib>
#include <string_view>

namespace platform {

std::vector<std::string> SearchPathDirectories() {
  std::vector<std::string> directories;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return directories;
  std::string_view rest = path;
  while (true) {
    const std::size_t colon = rest.find(':');
    // "/bin::/usr/bin:" gives /bin and /usr/bin; substr(0, npos) takes the whole rest as the last
    // entry.
    if (const std::string_view directory = rest.substr(0, colon); !directory.empty())
      directories.emplace_back(directory);
    if (colon == std::string_view::npos) return directories;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace platform
