// Which image format an output name asks for, by its extension. The one
// place that maps names to formats: the command line asks scanimage for
// the format, the Scan button refuses what scanimage cannot write, and the
// command processor checks the finished file by it.
//
//   FormatOfName("C:\\SCANS\\PAGE1.TIF") == ImageFormat::Tiff
//   FormatOfName("C:\\SCANS.D\\PAGE1") == ImageFormat::Other
#pragma once

#include <string_view>

namespace morvid {

enum class ImageFormat {
  Pnm,    // .pnm, scanimage's own
  Tiff,   // .tif, .tiff
  Png,    // .png
  Jpeg,   // .jpg, .jpeg
  Pdf,    // .pdf
  Bmp,    // .bmp: offered by the save dialog, never written by scanimage
  Other,  // any other name: scanimage writes PNM, as it always has
};

// By the extension of the name part (behind the last "." after the last
// ":" or "\"), compared without regard to letter case.
[[nodiscard]] ImageFormat FormatOfName(std::string_view name) noexcept;

}  // namespace morvid
