// Reading the size of a PNM image from the first bytes of the file, so
// that a scan being written can be measured against what it will be.
// Pure: works on bytes already read.
//
//   ReadPnmHeader("P5\n# SANE data follows\n19 19\n255\n")
//     == PnmHeader{PnmHeader::Kind::Gray, 19, 19, 255, 33}  (ImageBytes() 394)
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace cmdproc {

struct PnmHeader {
  enum class Kind { Bitmap, Gray, Color };  // P4, P5, P6
  Kind kind = Kind::Gray;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t maxValue = 1;       // 1 for a bitmap; above 255 means two bytes a sample
  std::uint64_t headerBytes = 0;    // up to and including the one white-space byte before the samples

  // The whole file's size when every sample the header promises is there.
  [[nodiscard]] std::uint64_t ImageBytes() const noexcept;
};

// The header needs more bytes than `start` holds.
struct PnmNeedsMore {};
// `start` is not a binary PNM header: the reason, for the person reading it.
struct PnmNotAnImage {
  std::string_view reason;
};

using PnmHeaderResult = std::variant<PnmHeader, PnmNeedsMore, PnmNotAnImage>;

// Reads the header of a binary PNM image (P4, P5 or P6, with "#" comments
// between its fields) at the start of `start`. Sizes that would not fit a
// scan (a width or height above 2^24, a sample value above 65535) are not
// an image.
[[nodiscard]] PnmHeaderResult ReadPnmHeader(std::string_view start) noexcept;

}  // namespace cmdproc
