#include "cmdproc/programs.h"

#include "text/text.h"
#include "platform/os2_names.h"
#include "platform/search_path.h"

#include <array>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cmdproc {
namespace {

constexpr std::array<std::string_view, 3> Extensions{".exe", ".cmd", ""};

bool IsScriptName(std::string_view name) {
  return name.size() >= 4 && morvid::EqualsIgnoreCase(name.substr(name.size() - 4), ".cmd");
}

std::string Join(const std::string& directory, std::string_view name) {
  return directory.empty() ? std::string(name) : directory + "/" + std::string(name);
}

// The program at `path`, when it is one we may run.
std::optional<FoundProgram> Runnable(std::string path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const bool isScript = IsScriptName(path);
  if (access(path.c_str(), isScript ? R_OK : X_OK) != 0) return std::nullopt;
  // A program in the current directory is named by a path, so that exec
  // does not go looking for it along PATH.
  if (path.find('/') == std::string::npos) path = "./" + path;
  return FoundProgram{std::move(path), isScript};
}

// The entries of `directory` ("" for the current one).
std::vector<std::string> EntryNames(const std::string& directory) {
  std::vector<std::string> names;
  DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = readdir(listing)) names.emplace_back(entry->d_name);
  closedir(listing);
  return names;
}

std::optional<FoundProgram> FindExactly(const std::string& directory, std::string_view name) {
  for (const std::string_view extension : Extensions) {
    if (auto found = Runnable(Join(directory, std::string(name) + std::string(extension)))) return found;
  }
  return std::nullopt;
}

// The directory is listed only when an exact name is missing: the common
// case needs no listing.
std::optional<FoundProgram> FindIgnoringCase(const std::string& directory, std::string_view name) {
  std::optional<std::vector<std::string>> entries;
  for (const std::string_view extension : Extensions) {
    const std::string wanted = std::string(name) + std::string(extension);
    if (auto found = Runnable(Join(directory, wanted))) return found;
    if (!entries) entries = EntryNames(directory);
    for (const std::string& entry : *entries) {
      if (entry == wanted || !morvid::EqualsIgnoreCase(entry, wanted)) continue;
      if (auto found = Runnable(Join(directory, entry))) return found;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<FoundProgram> ProgramFinder::Find(std::string_view word) {
  if (word.empty()) return std::nullopt;
  if (platform::HasDrive(word) || word.find_first_of("\\/") != std::string_view::npos) {
    const auto host = platform::HostPath(word);
    if (!host || host->empty()) return std::nullopt;
    const std::size_t slash = host->find_last_of('/');
    if (slash == std::string::npos) return FindIgnoringCase("", *host);
    if (host->size() == slash + 1) return std::nullopt;
    return FindIgnoringCase(slash == 0 ? "/" : host->substr(0, slash), std::string_view(*host).substr(slash + 1));
  }
  if (auto found = FindIgnoringCase("", word)) return found;
  const std::string key(word);
  if (const auto remembered = foundAlongPath_.find(key); remembered != foundAlongPath_.end()) {
    // A program removed since is looked for afresh, as a shell does.
    if (auto still = Runnable(remembered->second.hostPath)) return still;
    foundAlongPath_.erase(remembered);
  }
  for (const std::string& directory : platform::SearchPathDirectories()) {
    if (auto found = FindExactly(directory, word)) {
      // A relative directory means another place after CD: not remembered.
      if (directory.starts_with('/')) foundAlongPath_.emplace(key, *found);
      return found;
    }
  }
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
