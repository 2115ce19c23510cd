// A folder as a user would have it for scanning: the build's scanimage.exe
// in it (a link to the stand-in), where a scan script may be written.
//
//   const std::filesystem::path sane = testsupport::MakeScanimageFolder(directory / "sane bin");
//   testsupport::RecordScanner(sane, "canon630u", "canon630u.txt");
#pragma once

#include <filesystem>
#include <string_view>

namespace testsupport {

// Makes `folder` (and its parents, when missing) and links scanimage.exe
// into it; gives `folder` back.
std::filesystem::path MakeScanimageFolder(const std::filesystem::path& folder);

// Makes scanimage.exe in `folder` answer for a scanner of which only a
// recorded `scanimage -A` listing is known (testsupport/recorded/LISTING):
// asked for the options of `name`, it prints the listing; asked to scan with
// `name`, it scans with SANE's test device under the same options.
void RecordScanner(const std::filesystem::path& folder, std::string_view name, std::string_view listing);

}  // namespace testsupport
