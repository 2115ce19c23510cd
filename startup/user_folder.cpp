#include "startup/user_folder.h"

#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "core/scan_values.h"
#include "platform/messages.h"
#include "platform/os2_files.h"
#include "platform/os2_names.h"
#include "platform/process.h"
#include "settings/settings_file.h"

namespace morvid {
namespace {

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

// The pictures folder as user-dirs.dirs names it, or ~/Pictures where it
// names none: Qt reads the file that xdg-user-dir reads, without running
// it as a shell script. A name that is not absolute names no folder.
std::optional<std::string> PicturesFolder() {
  const std::string folder =
      QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)).toStdString();
  if (!IsAbsolute(folder.c_str())) return std::nullopt;
  return folder;
}

// The output folder of a first start, as kept in the settings: the pictures
// folder, else the home folder, else none (the user then chooses one).
std::string StartingOutputDir(const std::string& home) {
  if (home.empty()) return "";
  if (const std::optional<std::string> pictures = PicturesFolder(); pictures && IsDirectory(*pictures)) {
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
