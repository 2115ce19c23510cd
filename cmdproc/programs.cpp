#include "cmdproc/programs.h"

#include "core/text.h"
#include "platform/os2_names.h"
#include "platform/search_path.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace cmdproc {
namespace {

bool EndsWithCmd(std::string_view path) {
  return path.size() >= 4 && morvid::EqualsIgnoreCase(path.substr(path.size() - 4), ".cmd");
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
  for (const std::string& directory : platform::SearchPathDirectories())
    if (auto found = FindIn(directory, word)) return found;
  return std::nullopt;
}

std::string HostArgument(std::string_view argument) {
  if (!platform::HasDrive(argument) || !platform::DriveReady(argument)) return std::string(argument);
  const auto host = platform::HostPath(argument);
  if (!host || host->empty()) return std::string(argument);
  return *host;
}

std::vector<std::string> ProgramArguments(const std::string& hostPath, const CommandLine& command) {
  std::vector<std::string> arguments{hostPath};
  arguments.reserve(command.arguments.size() + 1);
  for (const std::string& argument : command.arguments) arguments.push_back(HostArgument(argument));
  return arguments;
}

}  // namespace cmdproc
