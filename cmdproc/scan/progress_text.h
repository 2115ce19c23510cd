// The texts the session shows about an image being written: the progress
// line redrawn while it grows, and the one line about it at the end.
//
//   ProgressLine(progress, 7s)       == "Scanning: 1.2 MB of 3.6 MB (33%), 0:07"
//   ImageSummary("C:\\S\\a.pnm", p)  == "C:\\S\\a.pnm: 3.6 MB, 1700 x 2338 pixels, colour"
//   ShortImageMessage("C:\\S\\a.pnm", p)
//     == "C:\\S\\a.pnm is shorter than its header says: 1200000 of 3604533 bytes"
#pragma once

#include "cmdproc/scan/image_progress.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace cmdproc {

// A byte count for people: "0 bytes", "999 bytes", "1.0 kB", "12.3 MB",
// "1.5 GB" (powers of 1000, one decimal, rounded down).
[[nodiscard]] std::string ByteCountText(std::uint64_t bytes);

// Elapsed time as "m:ss", or "h:mm:ss" from one hour on.
[[nodiscard]] std::string ElapsedText(std::chrono::seconds elapsed);

// "Scanning: <written>[ of <expected> (<percent>%)], <elapsed>".
[[nodiscard]] std::string ProgressLine(const ImageProgress& progress, std::chrono::seconds elapsed);

// "<name>: <size>[, <width> x <height> pixels, <kind>]" for a finished
// file; the dimensions only when it starts with a PNM header.
[[nodiscard]] std::string ImageSummary(std::string_view name, const ImageProgress& progress);

// For an image with fewer bytes than its header promises, or one that
// ends inside its header; "" when the image is whole (or not a PNM file).
[[nodiscard]] std::string ShortImageMessage(std::string_view name, const ImageProgress& progress);

}  // namespace cmdproc
