/*
 * Turns a growing PNM file's first bytes and its current size into the size it will have when
 * complete and a rounded-down percentage.
 */
#include "cmdproc/scan/image_progress.h"

#include <variant>

namespace cmdproc {

void ImageProgress::ReadHead(std::string_view head) {
  const PnmHeaderResult result = ReadPnmHeader(head);
  if (const auto* header = std::get_if<PnmHeader>(&result)) header_ = *header;
  endsInsideHeader_ = std::holds_alternative<PnmNeedsMore>(result) && !head.empty() && head.size() < HeadSize;
}

std::optional<std::uint64_t> ImageProgress::Expected() const noexcept {
  if (!header_) return std::nullopt;
  return header_->ImageBytes();
}

std::optional<int> ImageProgress::Percent() const noexcept {
  const auto expected = Expected();
  if (!expected) return std::nullopt;
  // Zero expected bytes, or more written than expected, read as 100 instead of dividing by zero or
  // going past it.
  if (*expected == 0 || written_ >= *expected) return 100;
  return static_cast<int>(written_ * 100 / *expected);
}

}  // namespace cmdproc
