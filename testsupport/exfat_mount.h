// An exFAT file system on a loop device, mounted through FUSE: one that
// refuses a name holding half a UTF-8 character and compares names
// ignoring their case, as a memory card does. It needs root, /dev/fuse,
// /dev/loop-control and the exfatprogs and exfat-fuse packages; without
// them Unavailable() says what is missing.
//
//   const testsupport::ExfatMount exfat(work);
//   if (!exfat.Unavailable().empty()) GTEST_SKIP() << exfat.Unavailable();
//   ... files in exfat.Folder() ...
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class ExfatMount {
 public:
  // The file system's image and its mount point go into `work`.
  explicit ExfatMount(const std::filesystem::path& work);
  ~ExfatMount();
  ExfatMount(const ExfatMount&) = delete;
  ExfatMount& operator=(const ExfatMount&) = delete;

  [[nodiscard]] const std::string& Unavailable() const { return unavailable_; }
  [[nodiscard]] const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path work_;
  std::filesystem::path folder_;
  std::string device_;
  std::string unavailable_;
  bool mounted_ = false;
};

}  // namespace testsupport
