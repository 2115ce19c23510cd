// Which image format an output name asks for, by its extension, and which
// one a file holds, by its first bytes. The one place that maps names to
// formats: the command line asks scanimage for the format, the Scan button
// refuses what scanimage cannot write, and the command processor checks
// the finished file by what it holds, or else by its name.
//
//   FormatOfName("C:\\SCANS\\PAGE1.TIF") == ImageFormat::Tiff
//   FormatOfName("C:\\SCANS.D\\PAGE1") == ImageFormat::Other
//   FormatOfStart("MM\0*\0\0\0\x08...") == ImageFormat::Tiff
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

// By the magic number at the start of a file, for the formats the command
// processor checks: binary PNM (P4, P5 or P6 and a blank or a comment),
// TIFF, PNG, JPEG and PDF. Other when `start` holds none of them whole: a
// file cut inside its magic number says nothing of its format.
[[nodiscard]] ImageFormat FormatOfStart(std::string_view start) noexcept;

}  // namespace morvid
