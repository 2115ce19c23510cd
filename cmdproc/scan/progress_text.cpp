/*
 * Builds the texts shown about an image being written from what an ImageProgress reports: the
 * written bytes, the expected size, the percent and the header. Two helpers do the formatting, a
 * byte count in powers of 1000 and an elapsed time. ProgressLine uses both while the image grows.
 * ImageSummary and ShortImageMessage give the one line at its end.
 */
#include "cmdproc/scan/progress_text.h"

#include <array>

namespace cmdproc {
namespace {

// Pads one leading zero below 10: 5 gives "05".
std::string TwoDigits(long long value) {
  std::string digits = value < 10 ? "0" : "";
  digits += std::to_string(value);
  return digits;
}

std::string_view KindText(const PnmHeader& header) {
  switch (header.kind) {
    case PnmHeader::Kind::Bitmap: return "line art";
    // A largest value above 255 means two bytes a sample.
    case PnmHeader::Kind::Gray: return header.maxValue > 255 ? "grey, 16 bits" : "grey";
    case PnmHeader::Kind::Color: return header.maxValue > 255 ? "colour, 16 bits" : "colour";
  }
  // Not reached for the three declared kinds; it keeps a return on every path.
  return "";
}

}  // namespace

std::string ByteCountText(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  constexpr std::array<std::string_view, 5> Units{"kB", "MB", "GB", "TB", "PB"};
  std::uint64_t scale = 1000;
  std::size_t unit = 0;
  // The scale grows while at least 1000 units remain, stopping at PB. With 3,604,533: 3604 kB is
  // at least 1000, so it moves on to MB, where 3 stops it.
  while (unit + 1 < Units.size() && bytes / scale >= 1000) {
    scale *= 1000;
    ++unit;
  }
  // Tenths are rounded down: 3,604,533 / 100,000 = 36 gives "3.6 MB", and 999,999 gives 9999
  // tenths, "999.9 kB".
  const std::uint64_t tenths = bytes / (scale / 10);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + std::string(Units[unit]);
}

std::string ElapsedText(std::chrono::seconds elapsed) {
  // A negative duration shows as "0:00".
  const long long total = elapsed.count() < 0 ? 0 : elapsed.count();
  const long long hours = total / 3600;
  const long long minutes = total / 60 % 60;
  const std::string seconds = TwoDigits(total % 60);
  // Below an hour the minutes stand unpadded ("1:01"); from 3600 seconds on they take two digits
  // ("1:00:00").
  if (hours == 0) return std::to_string(minutes) + ":" + seconds;
  return std::to_string(hours) + ":" + TwoDigits(minutes) + ":" + seconds;
}

std::string ProgressLine(const ImageProgress& progress, std::chrono::seconds elapsed) {
  std::string line = "Scanning: " + ByteCountText(progress.Written());
  if (const auto expected = progress.Expected()) {
    // The percent is read only once an expected size is known.
    line += " of " + ByteCountText(*expected) + " (" + std::to_string(*progress.Percent()) + "%)";
  }
  return line + ", " + ElapsedText(elapsed);
}

std::string ImageSummary(std::string_view name, const ImageProgress& progress) {
  std::string line = std::string(name) + ": " + ByteCountText(progress.Written());
  if (const auto& header = progress.Header()) {
    line += ", " + std::to_string(header->width) + " x " + std::to_string(header->height) + " pixels, " +
            std::string(KindText(*header));
  }
  return line;
}

std::string ShortImageMessage(std::string_view name, const ImageProgress& progress) {
  // A file cut inside its header is reported first, before any size comparison.
  if (progress.EndsInsideHeader()) {
    return std::string(name) + " ends inside its image header, after " + ByteCountText(progress.Written());
  }
  const auto expected = progress.Expected();
  // A file that is not a PNM image, or that has every promised byte or more, gives "". The message
  // uses exact byte counts, not ByteCountText.
  if (!expected || progress.Written() >= *expected) return "";
  return std::string(name) + " is shorter than its header says: " + std::to_string(progress.Written()) + " of " +
         std::to_string(*expected) + " bytes";
}

}  // namespace cmdproc
