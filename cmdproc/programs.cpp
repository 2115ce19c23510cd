#include "cmdproc/programs.h"

#include "platform/os2_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace cmdproc {
namespace {

bool EndsWithCmd(std::string_view path) {
  if (path.size() < 4) return false;
  std::string extension(path.substr(path.size() - 4));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".cmd";
}

// The name as given, then with ".exe", then with ".cmd", in `directory`
// ("" for the current directory).
std::optional<FoundProgram> FindIn(const std::string& directory, std::string_view name) {
  for (std::string_view extension : std::array<std::string_view, 3>{"", ".exe", ".cmd"}) {
    std::string candidate = directory.empty() ? std::string(name) : directory + "/" + std::string(name);
    candidate += extension;
    std::error_code error;
    if (!std::filesystem::is_regular_file(candidate, error)) continue;
    const bool isScript = EndsWithCmd(candidate);
    if (access(candidate.c_str(), isScript ? R_OK : X_OK) != 0) continue;
    // A program in the current directory is named by a path, so that exec
    // does not go looking for it along PATH.
    if (candidate.find('/') == std::string::npos) candidate = "./" + candidate;
    return FoundProgram{candidate, isScript};
  }
  return std::nullopt;
}

}  // namespace

std::optional<FoundProgram> FindProgram(std::string_view word) {
  if (word.empty()) return std::nullopt;
  if (platform::HasDrive(word) || word.find_first_of("\\/") != std::string_view::npos) {
    const auto host = platform::HostPath(word);
    if (!host || host->empty()) return std::nullopt;
    return FindIn("", *host);
  }
  if (auto found = FindIn("", word)) return found;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest = path;
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string directory(rest.substr(0, colon));
    if (!directory.empty()) {
      if (auto found = FindIn(directory, word)) return found;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::string HostArgument(std::string_view argument) {
  if (!platform::HasDrive(argument) || !platform::DriveReady(argument)) return std::string(argument);
  const auto host = platform::HostPath(argument);
  if (!host || host->empty()) return std::string(argument);
  return *host;
}

}  // namespace cmdproc
