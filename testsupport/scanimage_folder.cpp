/*
 * Makes a folder with scanimage.exe linked in from the build's binaries. It can repoint that link
 * at the recorded-scanner program and write beside it the device name, then the listing.
 */
#include "testsupport/scanimage_folder.h"

#include <fstream>

namespace testsupport {

std::filesystem::path MakeScanimageFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(std::filesystem::path(MORVID_TEST_BIN_DIR) / "scanimage.exe", folder / "scanimage.exe");
  return folder;
}

void RecordScanner(const std::filesystem::path& folder, std::string_view name, std::string_view listing) {
  // create_symlink fails when the name exists, so the old link goes first.
  std::filesystem::remove(folder / "scanimage.exe");
  std::filesystem::create_symlink(MORVID_RECORDED_SCANIMAGE, folder / "scanimage.exe");
  std::ofstream recording(folder / "recorded-device");
  recording << name << '\n' << std::ifstream(std::filesystem::path(MORVID_RECORDED_LISTINGS) / listing).rdbuf();
}

}  // namespace testsupport
