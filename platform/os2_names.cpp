/*
 * Maps OS/2-style names to host paths and back. HostPath drops a C: drive and turns backslashes
 * into slashes, and Os2Name does the reverse but refuses host paths that would read back as
 * something else. ExpandFileName uses both: it roots a relative name at the working directory,
 * folds "." and ".." as text without touching the disk, and maps the result back.
 */
#include "platform/os2_names.h"

#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <vector>

namespace platform {
namespace {

bool IsDriveLetter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string CurrentHostDirectory() {
  std::vector<char> buffer(4096);
  // getcwd fails with ERANGE while the buffer is too small, so the size doubles from 4096 to 8192
  // and on until the path fits; any other failure gives an empty string, which ExpandFileName
  // takes as failure.
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// Resolves "." and ".." in a rooted host path, as the OS/2 expansion does;
// ".." at the root stays at the root.
std::string Normalise(std::string_view rooted) {
  std::vector<std::string_view> parts;
  // Starting at 1 skips the leading '/' of the rooted path. Empty parts from "//" or a trailing
  // '/' are dropped, and "/a/../b" gives parts "a", then nothing, then "b", so the result is "/b".
  std::size_t start = 1;
  while (start <= rooted.size()) {
    const std::size_t end = std::min(rooted.find('/', start), rooted.size());
    const std::string_view part = rooted.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string normal;
  for (const std::string_view part : parts) (normal += '/') += part;
  return normal.empty() ? "/" : normal;
}

}  // namespace

bool HasDrive(std::string_view name) noexcept {
  return name.size() >= 2 && IsDriveLetter(name[0]) && name[1] == ':';
}

// A name with no drive is on the current drive, C:, so it counts as ready.
bool DriveReady(std::string_view name) noexcept { return !HasDrive(name) || name[0] == 'C' || name[0] == 'c'; }

std::optional<std::string> HostPath(std::string_view os2Name) {
  if (!DriveReady(os2Name)) return std::nullopt;
  if (HasDrive(os2Name)) os2Name.remove_prefix(2);
  std::string host(os2Name);
  std::replace(host.begin(), host.end(), '\\', '/');
  return host;
}

std::optional<std::string> Os2Name(std::string_view hostPath) {
  if (hostPath.find('\\') != std::string_view::npos) return std::nullopt;
  if (HasDrive(hostPath)) return std::nullopt;  // "C:/x" relative to here is no drive
  std::string name = hostPath.starts_with('/') ? "C:" : "";
  name += hostPath;
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

std::optional<std::string> ExpandFileName(std::string_view name) {
  const std::optional<std::string> host = HostPath(name);
  if (!host) return std::nullopt;
  std::string rooted = *host;
  if (!rooted.starts_with('/')) {
    const std::string current = CurrentHostDirectory();
    if (current.empty()) return std::nullopt;
    rooted = current + "/" + rooted;
  }
  // A trailing separator names a directory and stays, as the user wrote it.
  std::string expanded = Normalise(rooted);
  // Normalise drops the trailing separator, so it is put back: "C:\SCANS\" becomes "/SCANS/", then
  // "/SCANS", then "/SCANS/". The root "/" already ends in one.
  if (host->ends_with('/') && expanded != "/") expanded += '/';
  return Os2Name(expanded);
}

}  // namespace platform
