// Whether a finished image file is whole, by what its format allows one to
// know without decoding it, and the image's size where the file says it.
// Reads the file in small pieces where it needs them, so a scan of any size
// costs a few reads.
//
//   const ImageCheck check = CheckImageFile(fd, size, FormatOfName(target));
//   check.cut.empty()  // whole
//   check.facts        // ImageFacts{1700, 2338} for a PNM, TIFF, PNG or JPEG scan
//
// What is checked, by format:
//   PNM:  the header, and as many bytes as it promises.
//   TIFF: the byte order mark, the first image directory inside the file,
//         and every strip or tile it names inside the file.
//   PNG:  the signature, IHDR first, and a chain of chunks that ends with
//         IEND at the file's end.
//   JPEG: SOI, the segments up to the start of the scan (SOFn gives the
//         size), and EOI as the file's last two bytes (the scan's data
//         cannot hold that marker).
//   PDF:  "%PDF-" first; "startxref" with a number, and "%%EOF" at the end.
//   Any other name: whole, nothing known.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "text/image_format.h"

namespace cmdproc {

using morvid::FormatOfName;
using morvid::ImageFormat;

struct ImageFacts {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  friend bool operator==(const ImageFacts&, const ImageFacts&) = default;
};

struct ImageCheck {
  // Empty when the image is whole; else why it is not, for the person at
  // the scanner ("the PNG image ends inside a chunk").
  std::string cut;
  // The image's size in pixels, where its header gives it.
  std::optional<ImageFacts> facts;
};

// Checks the first `size` bytes of the file open on `fd` (read with pread;
// the file offset is left alone) as an image of `format`.
[[nodiscard]] ImageCheck CheckImageFile(int fd, std::uint64_t size, ImageFormat format);

}  // namespace cmdproc
