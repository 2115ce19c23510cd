// Telling a failed write of the image from a scanner that failed: scanimage
// ends with status 1 for both. Its JPEG and PDF output (written through
// the JPEG library) reports a failed write in the library's words; its
// other formats go on silently, and only the image's length tells
// (image_watch.h). The file system says why, when it is the space.
//
//   if (ReportsWriteFailure(errorOutput)) meaning = WriteFailureMeaning(file);
//   // "the image could not be written: the disk holding it has only 4.0 kB free"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cmdproc {

// A disk that refused a write for want of space has at most a few blocks
// free.
inline constexpr std::uint64_t NearlyFullBytes = 64 * 1024;

// True when scanimage's error output says that writing its output failed
// (on a full disk, past a file-size limit, at an I/O error of the disk).
[[nodiscard]] bool ReportsWriteFailure(std::string_view errorOutput);

// "the disk holding it has only <free> free" when less than `needed` bytes
// are free on the file system that holds `file`; "" otherwise.
[[nodiscard]] std::string DiskSpaceShortfall(int file, std::uint64_t needed);

// What a failed write of `file` means, with the free space when that
// explains it.
[[nodiscard]] std::string WriteFailureMeaning(int file);

}  // namespace cmdproc
