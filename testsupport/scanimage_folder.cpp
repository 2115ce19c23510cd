#include "testsupport/scanimage_folder.h"

namespace testsupport {

std::filesystem::path MakeScanimageFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(std::filesystem::path(MORVID_TEST_BIN_DIR) / "scanimage.exe", folder / "scanimage.exe");
  return folder;
}

}  // namespace testsupport
