// The user's own working folder, for a start in a folder that holds no
// settings file (as a desktop launcher starts the program, in the home
// folder): $XDG_DATA_HOME/morvid, by default ~/.local/share/morvid. It is
// prepared on first use and made the current folder, so that the settings
// are kept there and DoScan.cmd is written there, beside a scanimage.exe of
// the user's own. Preparing never replaces anything already there but an
// empty Settings.Mvd, as a preparation cut off midway used to leave:
//   scanimage.exe  a link to the installed scanimage.exe stand-in;
//   Settings.Mvd   naming that link, the user's pictures folder (else the
//                  home folder) as the output folder, and the installed
//                  viewer stand-in; no scanner name.
//
//   morvid::EnterUserFolderUnlessSettingsHere({"/usr/libexec/morvid"});  // before the window is made
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morvid {

// Host paths of the installed stand-ins that a prepared folder names.
struct InstalledStandIns {
  std::string scanimage;
  std::string pmview;
};

// The user folder's host path from the values of XDG_DATA_HOME and HOME
// (either may be null): XDG_DATA_HOME/morvid when that is an absolute path,
// else HOME/.local/share/morvid; nothing when HOME is not absolute either.
[[nodiscard]] std::optional<std::string> UserFolder(const char* xdgDataHome, const char* home);

// Makes `folder` (and its missing parents, private to the user) and puts in
// it what is missing of scanimage.exe and Settings.Mvd. The output folder
// is the pictures folder that user-dirs.dirs names (as `xdg-user-dir
// PICTURES` reads it; ~/Pictures where it names none) when that is a
// directory, else `home`. Returns nothing when the folder is ready, else
// what went wrong, in words for the user; a failed step leaves nothing
// half-made behind.
[[nodiscard]] std::optional<std::string> PrepareUserFolder(const std::string& folder,
                                                           const InstalledStandIns& standIns,
                                                           const std::string& home);

// When the current folder holds no Settings.Mvd: prepares the user folder
// with the stand-ins found first in `programDirectories` (host paths) and
// changes into it. When that cannot be done, a box says why and the program
// goes on in the current folder.
void EnterUserFolderUnlessSettingsHere(const std::vector<std::string>& programDirectories);

}  // namespace morvid
