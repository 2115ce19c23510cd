#include "startup/user_folder.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/scan_values.h"
#include "platform/messages.h"
#include "platform/os2_files.h"
#include "platform/os2_names.h"
#include "platform/process.h"
#include "platform/search_path.h"
#include "settings/settings_file.h"

namespace morvid {
namespace {

constexpr std::chrono::seconds XdgUserDirLimit{10};
// Each kept path is a counted string of 255 characters; a longer name would
// be cut and then name some other file.
constexpr std::size_t PathCapacity = decltype(TScanDetails::ScanimagePath)::Capacity;

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

bool IsDirectory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string Failure(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// The OS/2 name of a host path, with `tail` behind it, when the whole fits
// one kept path.
std::optional<std::string> KeptName(const std::string& hostPath, std::string_view tail) {
  std::optional<std::string> name = platform::Os2Name(hostPath);
  if (!name) return std::nullopt;
  name->append(tail);
  if (name->size() > PathCapacity) return std::nullopt;
  return name;
}

// What xdg-user-dir names as the pictures folder, when it runs and answers
// with one line.
std::optional<std::string> XdgPicturesFolder() {
  const std::optional<std::string> program =
      platform::FindProgram(platform::SearchPathDirectories(), "xdg-user-dir");
  if (!program) return std::nullopt;
  platform::Pipe output = platform::OpenPipe();
  if (!output.readEnd) return std::nullopt;
  platform::ProcessStart start{*program, {*program, "PICTURES"}};
  start.nullStreams = {STDIN_FILENO, STDERR_FILENO};
  start.replacements = {{STDOUT_FILENO, output.writeEnd.Get()}};
  const platform::StartedProcess child = platform::StartProcess(start);
  output.writeEnd.Reset();
  if (child.pid < 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + XdgUserDirLimit;
  std::string answer;
  const bool answered = platform::ReadToEnd(output.readEnd.Get(), deadline, answer);
  const std::optional<int> status = platform::WaitForExit(child.pid, [&] {
    if (!answered || std::chrono::steady_clock::now() >= deadline) kill(child.pid, SIGKILL);
  });
  if (!answered || !status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
  if (answer.ends_with('\n')) answer.pop_back();
  if (answer.empty() || answer.find('\n') != std::string::npos) return std::nullopt;
  return answer;
}

// The output folder of a first start, as kept in the settings: the pictures
// folder, else the home folder, else none (the user then chooses one).
std::string StartingOutputDir(const std::string& home) {
  if (home.empty()) return "";
  if (const std::optional<std::string> pictures = XdgPicturesFolder(); pictures && IsDirectory(*pictures)) {
    if (std::optional<std::string> name = KeptName(*pictures, "\\")) return *name;
  }
  return KeptName(home, "\\").value_or("");
}

// Makes each missing folder of `path`, private to the user, as the XDG base
// directories ask of folders made to write into.
std::optional<std::string> MakeFolders(const std::string& path) {
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return Failure("The folder " + part + " could not be made", errno);
    if (end == std::string::npos) break;
  }
  if (!IsDirectory(path)) return "The folder " + path + " could not be made: it is not a folder";
  return std::nullopt;
}

std::optional<std::string> LinkScanimage(const std::string& folder, const std::string& standIn) {
  const std::string link = folder + "/scanimage.exe";
  if (symlink(standIn.c_str(), link.c_str()) != 0 && errno != EEXIST) {
    return Failure(link + " could not be made", errno);
  }
  return std::nullopt;
}

// A Settings.Mvd that a preparation cut off before a byte of it was kept is
// empty, and nothing a user saves is; it counts as missing.
bool HasSettings(const std::string& folder) {
  struct stat status {};
  if (lstat((folder + "/Settings.Mvd").c_str(), &status) != 0) return false;
  return !S_ISREG(status.st_mode) || status.st_size > 0;
}

std::optional<std::string> CurrentFolder() {
  std::string buffer(4096, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return std::nullopt;
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

}  // namespace

std::optional<std::string> UserFolder(const char* xdgDataHome, const char* home) {
  if (IsAbsolute(xdgDataHome)) return std::string(xdgDataHome) + "/morvid";
  if (IsAbsolute(home)) return std::string(home) + "/.local/share/morvid";
  return std::nullopt;
}

std::optional<std::string> PrepareUserFolder(const std::string& folder, const InstalledStandIns& standIns,
                                             const std::string& home) {
  const std::optional<std::string> scanimageName = KeptName(folder, "\\scanimage.exe");
  if (!scanimageName) return "The folder " + folder + " cannot be used: its name is too long or holds a backslash";
  if (auto problem = MakeFolders(folder)) return problem;
  if (auto problem = LinkScanimage(folder, standIns.scanimage)) return problem;

  if (HasSettings(folder)) return std::nullopt;
  TScanDetails details;
  details.ScannerSpeed = ScannerSpeedDefault;
  details.ScanimagePath = *scanimageName;
  details.Resolution = ResolutionDefault;
  details.OutputDir = StartingOutputDir(home);
  details.PMViewPath = KeptName(standIns.pmview, "").value_or("");
  // Written as Exit writes it, so that a start cut off here leaves no record
  // or a whole one.
  const platform::FileStartWrite written = WriteSettings(details, *KeptName(folder, "\\"));
  const std::string name = folder + "/Settings.Mvd";
  switch (written.failed) {
    case platform::FileStartWrite::Failed::Nothing:
      return std::nullopt;
    case platform::FileStartWrite::Failed::Open:
      return Failure(name + " could not be made", written.error);
    case platform::FileStartWrite::Failed::Write:
      return Failure(name + " could not be written", written.error);
  }
  return std::nullopt;
}

void EnterUserFolderUnlessSettingsHere(const std::vector<std::string>& programDirectories) {
  if (platform::FileExists("Settings.Mvd")) return;

  const char* homeVariable = std::getenv("HOME");
  const std::string home = IsAbsolute(homeVariable) ? homeVariable : "";
  std::optional<std::string> problem;
  const std::optional<std::string> folder = UserFolder(std::getenv("XDG_DATA_HOME"), homeVariable);
  const std::optional<std::string> scanimage = platform::FindProgram(programDirectories, "scanimage.exe");
  const std::optional<std::string> pmview = platform::FindProgram(programDirectories, "pmview.exe");
  if (!folder) {
    problem = "Morvid has no folder of its own: neither XDG_DATA_HOME nor HOME names an absolute folder";
  } else if (!scanimage || !pmview) {
    problem = "The installed scanimage.exe or pmview.exe was not found (is SANE's scanimage installed?)";
  } else {
    problem = PrepareUserFolder(*folder, {*scanimage, *pmview}, home);
    if (!problem && chdir(folder->c_str()) != 0) problem = Failure("Morvid could not change to " + *folder, errno);
  }
  if (!problem) return;
  const std::string here = CurrentFolder().value_or("the current folder");
  (void)platform::ShowMessage(*problem + ".\nMorvid works in " + here + " instead; see 'man morvid'.",
                              platform::MessageKind::Warning, platform::MessageButtons::Ok);
}

}  // namespace morvid
