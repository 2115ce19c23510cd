#include "ui/alias_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/os2_files.h"
#include "platform/unique_fd.h"

namespace morvid {
namespace {

constexpr std::string_view SystemFolder = "/etc/sane.d";
constexpr std::string_view AliasFileName = "dll.aliases";
// Far more than any configuration file; a larger one is not read whole.
constexpr std::size_t LongestConfiguration = 1 << 20;

// The text of a regular file, read without waiting on a FIFO or device a
// name may hold; nothing when there is no such file, or it is too large to
// be written back whole.
std::optional<std::string> RegularFileText(const std::filesystem::path& path) {
  const platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat status {};
  if (!file || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  std::string text(LongestConfiguration + 1, '\0');
  std::size_t total = 0;
  while (total < text.size()) {
    const ssize_t count = ::read(file.Get(), text.data() + total, text.size() - total);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    total += static_cast<std::size_t>(count);
  }
  if (total > LongestConfiguration) return std::nullopt;
  text.resize(total);
  return text;
}

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

AirscanEntries ConfiguredAirscanDevices(const std::vector<std::filesystem::path>& folders) {
  AirscanEntries entries;
  const auto add = [&](const std::filesystem::path& path) {
    if (const std::optional<std::string> text = RegularFileText(path)) entries.merge(ReadAirscanDevices(*text));
  };
  for (const std::filesystem::path& folder : folders) {
    add(folder / "airscan.conf");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "airscan.d", error)) add(entry.path());
  }
  return entries;
}

}  // namespace

AliasPlace LookAtAliasPlace(const std::string& scriptFolder) {
  AliasPlace place;
  const std::filesystem::path folder(scriptFolder);
  place.file = (folder / AliasFileName).string();
  const char* configured = std::getenv("SANE_CONFIG_DIR");
  std::vector<std::filesystem::path> searched;
  for (const std::string& name : SaneConfigFolders(configured ? std::optional<std::string_view>(configured)
                                                               : std::nullopt,
                                                    SystemFolder))
    searched.push_back(folder / name);  // a relative folder is taken where scanimage runs

  std::string& cannotKeep = place.context.cannotKeep;
  bool reached = false;
  for (const std::filesystem::path& searchedFolder : searched) {
    if (!reached && SameFolder(searchedFolder, folder)) {
      reached = true;
      continue;
    }
    const std::filesystem::path aliases = searchedFolder / AliasFileName;
    const std::optional<std::string> text = RegularFileText(aliases);
    if (!text) continue;
    if (!reached) {
      cannotKeep = "no short name: SANE reads " + aliases.string() + " before the folder of scanimage.exe";
      place.context.keptNamesRead = false;
      break;
    }
    place.copiedFrom = aliases.string();
    place.copied = *text;
    break;
  }
  if (!reached && cannotKeep.empty()) {
    cannotKeep = "no short name: SANE_CONFIG_DIR leaves out the folder of scanimage.exe, where it would be kept";
    place.context.keptNamesRead = false;
  }

  struct stat status {};
  const bool present = ::lstat(place.file.c_str(), &status) == 0;
  const std::optional<std::string> own = RegularFileText(place.file);
  // A link stays the user's: replacing it with a file would cut it off from
  // where it leads.
  if (present && S_ISLNK(status.st_mode) && cannotKeep.empty())
    cannotKeep = "no short name: " + place.file + " is a link, which Morvid does not replace";
  if (present && !own && cannotKeep.empty()) {
    cannotKeep = "no short name: " + place.file + " is not a regular file of at most 1 MiB";
    place.context.keptNamesRead = false;
  }
  if (::faccessat(AT_FDCWD, scriptFolder.c_str(), W_OK, AT_EACCESS) != 0 && cannotKeep.empty())
    cannotKeep = "no short name: the folder of scanimage.exe cannot be written";
  const std::string ownText = own.value_or("");
  place.context.aliases = ReadAliasFile(ownText);
  place.context.taken = AliasNames(place.copied);
  place.context.taken.merge(AliasNames(ownText));
  // airscan reads its own configuration from SANE_CONFIG_DIR's folders
  // and the system's, never from where it runs.
  std::vector<std::filesystem::path> airscanFolders;
  for (const std::filesystem::path& searchedFolder : searched)
    if (!SameFolder(searchedFolder, folder) || searchedFolder.filename() != ".") airscanFolders.push_back(searchedFolder);
  place.context.airscan = ConfiguredAirscanDevices(airscanFolders);
  return place;
}

int KeepAliases(const AliasPlace& place, const AliasFile& aliases) {
  return platform::WriteWholeFile(place.file, ComposeAliasFile(aliases, place.copiedFrom, place.copied));
}

}  // namespace morvid
