// A folder as a user would have it for scanning: the build's scanimage.exe
// in it (a link to the stand-in), where a scan script may be written.
//
//   const std::filesystem::path sane = testsupport::MakeScanimageFolder(directory / "sane bin");
#pragma once

#include <filesystem>

namespace testsupport {

// Makes `folder` (and its parents, when missing) and links scanimage.exe
// into it; gives `folder` back.
std::filesystem::path MakeScanimageFolder(const std::filesystem::path& folder);

}  // namespace testsupport
