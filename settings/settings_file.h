// The settings file: the raw image of the kept scan details, read once at
// start-up and written when the user leaves with the details to be saved.
//
//   TScanDetails details;
//   if (ReadSettings(details, "C:\\MORVID\\") == SettingsOutcome::Loaded) ...
//   WriteSettings(details, "C:\\MORVID\\");
#pragma once

#include <string>
#include <string_view>

#include "core/scan_values.h"
#include "platform/os2_files.h"

namespace morvid {

// How a read of the settings file ended. Absent is the only quiet failure;
// NotOpened and NotRead have been told to the user already.
enum class SettingsOutcome { Absent, NotOpened, NotRead, Loaded };

// The settings file's full name: ProgramDir followed by "Settings.Mvd", cut
// at 255 characters.
[[nodiscard]] std::string SettingsFileName(std::string_view ProgramDir);

// Reads up to the first 1301 bytes of the settings file over the leading
// bytes of ScanDetails; on any outcome but Loaded ScanDetails is untouched.
// A failure shows the settings message and returns once it is closed.
[[nodiscard]] SettingsOutcome ReadSettings(TScanDetails& ScanDetails, std::string_view ProgramDir);

// Writes the 1301 bytes of ScanDetails over the start of the settings file,
// creating it when missing and leaving any longer tail in place, without a
// word. A regular file is replaced whole or not at all; a link is written
// through (see platform::WriteFileStart).
[[nodiscard]] platform::FileStartWrite StoreSettings(const TScanDetails& ScanDetails, std::string_view ProgramDir);

// StoreSettings, and the settings message when it failed.
void WriteSettings(const TScanDetails& ScanDetails, std::string_view ProgramDir);

}  // namespace morvid
