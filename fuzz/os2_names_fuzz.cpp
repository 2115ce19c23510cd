// Names must map between OS/2 style and host paths without loss: a host path
// that has an OS/2 name maps back to itself, and nothing on another drive
// ever reaches the host.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/os2_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('\0') != std::string::npos) return 0;

  if (const auto os2 = platform::Os2Name(text)) {
    if (platform::HostPath(*os2) != text) std::abort();
  } else if (text.find('\\') == std::string::npos && !(platform::HasDrive(text))) {
    std::abort();  // only a backslash, or a relative path that reads as a drive, has no OS/2 name
  }

  const auto host = platform::HostPath(text);
  if (host.has_value() != platform::DriveReady(text)) std::abort();
  if (host && host->find('\\') != std::string::npos) std::abort();
  if (host) {
    const auto back = platform::Os2Name(*host);
    if (back && platform::HostPath(*back) != host) std::abort();
  }

  if (const auto expanded = platform::ExpandFileName(text)) {
    if (!expanded->starts_with("C:\\") || expanded->find("\\..\\") != std::string::npos) std::abort();
    if (platform::ExpandFileName(*expanded) != expanded) std::abort();
  }
  return 0;
}
