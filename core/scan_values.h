// The values the whole program shares: the kept scan details, the scan
// area, and what the handlers pass to each other.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/counted_string.h"

namespace morvid {

// The six entries kept from one run to the next. Its memory image is the
// settings file, byte for byte.
struct TScanDetails {
  CountedString<20> ScannerName;
  CountedString<255> ScannerSpeed;
  CountedString<255> ScanimagePath;
  CountedString<255> Resolution;
  CountedString<255> OutputDir;
  CountedString<255> PMViewPath;
};

static_assert(sizeof(TScanDetails) == 1301);
static_assert(offsetof(TScanDetails, ScannerName) == 0);
static_assert(offsetof(TScanDetails, ScannerSpeed) == 21);
static_assert(offsetof(TScanDetails, ScanimagePath) == 277);
static_assert(offsetof(TScanDetails, Resolution) == 533);
static_assert(offsetof(TScanDetails, OutputDir) == 789);
static_assert(offsetof(TScanDetails, PMViewPath) == 1045);

// The reset texts of the scan area, which are also its start values.
inline constexpr std::string_view WidthStartDefault = "0";
inline constexpr std::string_view HeightStartDefault = "0";
inline constexpr std::string_view WidthEndDefault = "215";
inline constexpr std::string_view HeightEndDefault = "296";
// The reset texts of resolution and speed, which are also what a first
// start without settings shows.
inline constexpr std::string_view ResolutionDefault = "300";
inline constexpr std::string_view ScannerSpeedDefault = "0";

// The command processor that runs the scan script.
inline constexpr std::string_view CommandProcessor = "cmd.exe";

// Every shared value, one instance for the whole run (the window owns it).
struct MorvidValues {
  TScanDetails ScanDetails;
  // The scan area in millimetres, mirroring the four size fields.
  CountedString<4> WidthStart{WidthStartDefault};
  CountedString<4> HeightStart{HeightStartDefault};
  CountedString<4> WidthEnd{WidthEndDefault};
  CountedString<4> HeightEnd{HeightEndDefault};
  // The last mode word of an accepted scan.
  CountedString<8> ScanMode;
  // Drive, directory, and change-directory form of where scanimage.exe is.
  CountedString<2> SaneDrive;
  CountedString<255> SaneDir;
  CountedString<255> SaneCdDir;
  // "Morvid.exe" expanded at start-up, and its directory: where the
  // settings file lives.
  CountedString<255> ProgramFile;
  CountedString<255> ProgramDir;
};

}  // namespace morvid
