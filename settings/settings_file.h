// The settings file: the raw image of the kept scan details, read once at
// start-up and written when the user leaves with the details to be saved.
//
//   TScanDetails details;
//   const SettingsOutcome read = ReadSettings(details, "C:\\MORVID\\");
//   if (const auto text = SettingsMessage(read)) ... tell the user ...
//   const platform::FileStartWrite written = WriteSettings(details, "C:\\MORVID\\");
//
// Nothing here talks to the user: the window says what went wrong, with the
// texts SettingsMessage gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/scan_values.h"
#include "platform/os2_files.h"

namespace morvid {

// How a read of the settings file ended. Absent is the only quiet failure.
enum class SettingsOutcome { Absent, NotOpened, NotRead, Loaded };

// The settings file's full name: ProgramDir followed by "Settings.Mvd", cut
// at 255 characters.
[[nodiscard]] std::string SettingsFileName(std::string_view ProgramDir);

// Reads up to the first 1301 bytes of the settings file over the leading
// bytes of ScanDetails; on any outcome but Loaded ScanDetails is untouched.
[[nodiscard]] SettingsOutcome ReadSettings(TScanDetails& ScanDetails, std::string_view ProgramDir);

// Writes the 1301 bytes of ScanDetails over the start of the settings file,
// creating it when missing and leaving any longer tail in place. A regular
// file is replaced whole or not at all; a link is written through (see
// platform::WriteFileStart). A group or mode the file system will not
// give, or a folder it cannot flush once the record has the name, fails
// nothing: the record is saved.
[[nodiscard]] platform::FileStartWrite WriteSettings(const TScanDetails& ScanDetails, std::string_view ProgramDir);

// The text that tells the user of a failed read or write; nothing for an
// outcome that is told to nobody.
[[nodiscard]] std::optional<std::string_view> SettingsMessage(SettingsOutcome read);
[[nodiscard]] std::optional<std::string_view> SettingsMessage(const platform::FileStartWrite& written);

}  // namespace morvid
