/*
 * Reads a script file whole and splits its text into lines; each step reports failure in a string
 * field that is empty on success. ReadScriptFile refuses anything but a regular file. Its
 * descriptor closes when the function returns, before ScriptLines sees the text.
 */
#include "cmdproc/script_file.h"

#include "platform/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace cmdproc {

ScriptText ReadScriptFile(const std::string& hostPath) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  platform::UniqueFd file(open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file) return {{}, std::strerror(errno)};
  struct stat status {};
  if (fstat(file.Get(), &status) != 0) return {{}, std::strerror(errno)};
  // Opening a directory read-only succeeds, so a directory is caught here by its type rather than
  // by open.
  if (S_ISDIR(status.st_mode)) return {{}, std::strerror(EISDIR)};
  if (!S_ISREG(status.st_mode)) return {{}, "it is not a regular file"};
  ScriptText script;
  script.text.resize(static_cast<std::size_t>(status.st_size));
  std::size_t filled = 0;
  while (true) {
    if (filled == script.text.size()) script.text.resize(filled + 4096);  // the file grew while we read
    const ssize_t count = read(file.Get(), script.text.data() + filled, script.text.size() - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return {{}, std::strerror(errno)};
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  script.text.resize(filled);
  return script;
}

SplitScript ScriptLines(std::string_view text) {
  SplitScript script;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.find('\r') != std::string_view::npos) {
      return {{},
              "line " + std::to_string(script.lines.size() + 1) +
                  " holds a CR that does not end it (lines end in CR LF or LF)"};
    }
    script.lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return script;
}

}  // namespace cmdproc
