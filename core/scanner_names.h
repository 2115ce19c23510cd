// Short names for scanners whose own names the Scanner field cannot hold
// (longer than 20 characters, with blanks, or with a USB address that a
// replug changes), kept as aliases in a dll.aliases file of SANE's, in a
// block of Morvid's own beside the user's lines:
//
//   # >>> Morvid's short scanner names: delete a name's two lines to remove it, or this block for all
//   # Morvid scanner: genesys:libusb:006:003<TAB>Canon<TAB>LiDE 100
//   alias LiDE100 genesys:libusb:006:003
//   # <<< Morvid
//
// SANE reads only the first dll.aliases on its search path, so the file
// also carries a copy of the one it would read otherwise, in a block of
// its own that each write renews.
//
// Contract: pure. Files and listings are untrusted: what is read is
// checked as it would be written, and a line that does not pass is left
// out of Morvid's blocks (and kept as it is among the user's lines).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/sane_devices.h"

namespace morvid {

inline constexpr std::size_t ShortNameCapacity = 20;

struct KeptScanner {
  std::string shortName;   // what the Scanner field holds, and the alias's name
  std::string listedName;  // the device as SANE lists it
  std::string target;      // what the alias opens: the listed name, or a form of it without blanks
  std::string vendor;
  std::string model;
  auto operator<=>(const KeptScanner&) const = default;
};

struct AliasFile {
  std::vector<std::string> ownLines;  // the user's, as they stand
  std::vector<KeptScanner> kept;
  bool operator==(const AliasFile&) const = default;
};

[[nodiscard]] AliasFile ReadAliasFile(std::string_view text);

// The file's text: the user's lines, then the lines of `copied` (the
// alias file SANE would read without this one, named by `copiedFrom`),
// then Morvid's names.
[[nodiscard]] std::string ComposeAliasFile(const AliasFile& file, std::string_view copiedFrom,
                                           std::string_view copied);

// The names that "alias NAME DEVICE" lines of a dll.aliases text give.
[[nodiscard]] std::set<std::string> AliasNames(std::string_view text);

// Devices that sane-airscan is given by hand, in its airscan.conf's
// [devices] section: name to protocol ("escl" or "wsd") and address.
struct AirscanEntry {
  std::string protocol;
  std::string url;
  bool operator==(const AirscanEntry&) const = default;
};
using AirscanEntries = std::map<std::string, AirscanEntry>;
[[nodiscard]] AirscanEntries ReadAirscanDevices(std::string_view conf);

// A short name for `device`, of at most 20 characters without blanks,
// made from its model where it can be ("LiDE 100" gives "LiDE100"; of a
// longer model, its last words), else its backend; none
// of `taken` (compared ignoring case).
[[nodiscard]] std::string ShortNameFor(const SaneDevice& device, const std::set<std::string>& taken);

// What an alias named `shortName` opens for `device`: its own name when
// that has no blank; for sane-airscan's name with blanks, the form
// "airscan:escl:SHORT:URL" of a device airscan.conf gives by hand; else
// nothing, as no alias can hold it.
[[nodiscard]] std::optional<std::string> AliasTarget(const SaneDevice& device, std::string_view shortName,
                                                     const AirscanEntries& airscan);

// Binds again each kept name whose device is no longer listed, to the one
// listed device of the same backend, vendor and model that no other name
// holds; with none or several, the name stays as it is. One text for each
// name bound again: "Scanner LiDE100 is now genesys:libusb:006:004". A
// name whose device is still listed follows a new address airscan.conf
// gives it, without a word.
[[nodiscard]] std::vector<std::string> RebindMoved(AliasFile& file, const std::vector<SaneDevice>& listed,
                                                   const AirscanEntries& airscan);

// The folders SANE looks in for a configuration file, in its order, as
// SANE_CONFIG_DIR sets them: the variable's own folders, and, when it is
// unset or ends in ":", "." (the folder scanimage runs in) and the
// system's. SANE reads a dll.aliases from the first of them that has one.
[[nodiscard]] std::vector<std::string> SaneConfigFolders(std::optional<std::string_view> SANE_CONFIG_DIR,
                                                         std::string_view systemFolder);

}  // namespace morvid
