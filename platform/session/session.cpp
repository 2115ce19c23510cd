// The terminal is asked for by name through Debian's x-terminal-emulator,
// falling back to xterm; both take "-T title -e program arguments..." and
// exec the program directly, with no shell between.
#include "platform/session/session.h"

#include "platform/search_path.h"
#include "platform/session/detached_process.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

std::mutex lastSessionGuard;
std::optional<DetachedProcess> lastSession;

bool IsExecutableFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

// The first of `names` that PATH leads to.
std::optional<std::string> FindInPath(std::initializer_list<std::string_view> names) {
  const std::vector<std::string> directories = SearchPathDirectories();
  for (std::string_view name : names) {
    for (const std::string& directory : directories) {
      const std::filesystem::path candidate = std::filesystem::path(directory) / name;
      if (IsExecutableFile(candidate)) return candidate.string();
    }
  }
  return std::nullopt;
}

bool HasDisplay() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

void Remember(DetachedProcess process) {
  const std::lock_guard lock(lastSessionGuard);
  lastSession = std::move(process);
}

}  // namespace

std::optional<std::string> FindSessionProgram(std::string_view name) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const std::filesystem::path directory = self.parent_path();
  for (const std::filesystem::path& candidate :
       {directory / name, directory / ".." / "libexec" / "morvid" / name, directory / ".." / "bin" / name}) {
    if (IsExecutableFile(candidate)) return candidate.lexically_normal().string();
  }
  return std::nullopt;
}

std::optional<SessionWindow> StartSession(const std::string& program, const std::string& title,
                                          const std::string& argumentText) {
  if (HasDisplay()) {
    if (const auto terminal = FindInPath({"x-terminal-emulator", "xterm"})) {
      if (auto process = SpawnDetached(*terminal, {*terminal, "-T", title, "-e", program, argumentText}, true)) {
        Remember(std::move(*process));
        return SessionWindow::Terminal;
      }
    }
  }
  if (auto process = SpawnDetached(program, {program, argumentText}, true)) {
    Remember(std::move(*process));
    return SessionWindow::None;
  }
  return std::nullopt;
}

void WaitForLastSession() {
  const std::lock_guard lock(lastSessionGuard);
  if (lastSession) lastSession->WaitForEnd();
}

}  // namespace platform
