#include "settings/settings_file.h"

#include <cstddef>
#include <optional>
#include <span>
#include <type_traits>

#include "text/text.h"
#include "platform/os2_files.h"

namespace morvid {
namespace {

// The record is its own file image, so it is read and written as raw bytes.
static_assert(std::is_trivially_copyable_v<TScanDetails>);
static_assert(std::is_standard_layout_v<TScanDetails>);

// The texts spell the file name in capitals, unlike the name in use; they
// are kept as users have always seen them.
constexpr std::string_view NotOpenedText = "File: SETTINGS.Mvd could not be opened";
constexpr std::string_view NotReadText = "File: SETTINGS.Mvd could not be Read";
constexpr std::string_view NotCreatedText = "File: SETTINGS.MVD could not be opened or created";
constexpr std::string_view NotWrittenText = "File: SETTINGS.MVD could not be written";

}  // namespace

std::string SettingsFileName(std::string_view ProgramDir) {
  return JoinCut({ProgramDir, "Settings.Mvd"});
}

SettingsOutcome ReadSettings(TScanDetails& ScanDetails, std::string_view ProgramDir) {
  const std::string name = SettingsFileName(ProgramDir);
  if (!platform::FileExists(name)) return SettingsOutcome::Absent;

  std::optional<platform::File> file = platform::File::OpenExisting(name);
  if (!file) return SettingsOutcome::NotOpened;

  // A shorter file replaces only the leading bytes; a read that fails
  // midway must not leave half a record behind, so the bytes land in a copy.
  TScanDetails image = ScanDetails;
  const std::optional<std::size_t> count = file->Read(std::as_writable_bytes(std::span(&image, 1)));
  file->Close();
  if (!count || *count == 0) return SettingsOutcome::NotRead;
  ScanDetails = image;
  return SettingsOutcome::Loaded;
}

platform::FileStartWrite WriteSettings(const TScanDetails& ScanDetails, std::string_view ProgramDir) {
  return platform::WriteFileStart(SettingsFileName(ProgramDir), std::as_bytes(std::span(&ScanDetails, 1)));
}

std::optional<std::string_view> SettingsMessage(SettingsOutcome read) {
  switch (read) {
    case SettingsOutcome::NotOpened: return NotOpenedText;
    case SettingsOutcome::NotRead: return NotReadText;
    case SettingsOutcome::Absent:
    case SettingsOutcome::Loaded: break;
  }
  return std::nullopt;
}

std::optional<std::string_view> SettingsMessage(const platform::FileStartWrite& written) {
  switch (written.failed) {
    case platform::FileStartWrite::Failed::Open: return NotCreatedText;
    case platform::FileStartWrite::Failed::Write: return NotWrittenText;
    case platform::FileStartWrite::Failed::Nothing: break;
  }
  return std::nullopt;
}

}  // namespace morvid
