// A fresh, empty directory for one test, under the system's temporary
// directory: the given prefix (blanks and all) and six random characters.
// The caller removes it when done.
//
//   const std::filesystem::path directory = testsupport::MakeTempDirectory("morvid cmd ");
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace testsupport {

inline std::filesystem::path MakeTempDirectory(std::string_view prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), pattern);
  return pattern;
}

}  // namespace testsupport
