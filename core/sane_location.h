// Where the scan script goes and runs: the drive, directory and
// change-directory form of the directory that holds scanimage.exe.
//
//   SaneLocationOf("D:\\SANE\\BIN\\scanimage.exe")
//     == {.SaneDrive = "D:", .SaneDir = "D:\\SANE\\BIN\\", .SaneCdDir = "\\SANE\\BIN"}
//
// Contract: pure. A path without a drive (a hint text, a name typed
// without one) names no place: all three are empty.
#pragma once

#include <string>
#include <string_view>

namespace morvid {

struct SaneLocation {
  std::string SaneDrive;  // "D:"
  std::string SaneDir;    // with the drive and the closing backslash
  std::string SaneCdDir;  // without either; empty for a root directory
  bool operator==(const SaneLocation&) const = default;
};

[[nodiscard]] SaneLocation SaneLocationOf(std::string_view ScanimagePath);

}  // namespace morvid
