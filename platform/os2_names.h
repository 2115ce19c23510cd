// OS/2-style names on a POSIX host.
//
// The program names files as OS/2 does: a drive letter, a colon, and
// backslashes between the parts ("C:\home\ann\scan.pnm"). Drive C: is the
// host's root; every other drive is not ready. A name without a drive is on
// the current drive (always C:), and a name that is not rooted is taken
// against the current directory, which is the process's working directory.
//
//   HostPath("C:\\home\\ann\\scan.pnm") == "/home/ann/scan.pnm"
//   Os2Name("/home/ann/scan.pnm")       == "C:\\home\\ann\\scan.pnm"
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// True when `name` begins with a drive letter and a colon ("C:", "d:x").
[[nodiscard]] bool HasDrive(std::string_view name) noexcept;

// True when the drive of `name` (or the current drive, when it has none) is
// one the host can reach: only C:, in either letter case.
[[nodiscard]] bool DriveReady(std::string_view name) noexcept;

// The host path of an OS/2-style name, or nothing when its drive is not
// ready. Relative names stay relative to the working directory; an empty
// name maps to an empty path.
[[nodiscard]] std::optional<std::string> HostPath(std::string_view os2Name);

// The OS/2-style name of a host path: "/x/y" is "C:\x\y", and a relative
// host path keeps no drive ("a/b" is "a\b"). Nothing when the host path
// holds a backslash, which the OS/2 name could not tell from a separator.
[[nodiscard]] std::optional<std::string> Os2Name(std::string_view hostPath);

// The fully qualified OS/2 name of `name`, expanded against the current
// drive and directory ("scan.pnm" in /home/ann is "C:\home\ann\scan.pnm").
// "." and ".." parts are resolved. Nothing when the drive is not ready or
// the current directory cannot be read.
[[nodiscard]] std::optional<std::string> ExpandFileName(std::string_view name);

}  // namespace platform
