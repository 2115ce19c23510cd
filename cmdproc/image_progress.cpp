#include "cmdproc/image_progress.h"

#include <algorithm>
#include <variant>

namespace cmdproc {
namespace {

// Far more than any header with comments scanimage writes; a "header"
// still unread after this many bytes is not one.
constexpr std::size_t LongestHeader = 4096;

}  // namespace

void ImageProgress::Add(std::string_view bytes) {
  written_ += bytes.size();
  if (header_ || notAnImage_ || bytes.empty()) return;
  start_.append(bytes.substr(0, LongestHeader - start_.size() + 1));
  const PnmHeaderResult result = ReadPnmHeader(start_);
  if (const auto* header = std::get_if<PnmHeader>(&result)) {
    header_ = *header;
  } else if (std::holds_alternative<PnmNotAnImage>(result) || start_.size() > LongestHeader) {
    notAnImage_ = true;
  } else {
    return;
  }
  start_ = std::string();
}

std::optional<std::uint64_t> ImageProgress::Expected() const noexcept {
  if (!header_) return std::nullopt;
  return header_->ImageBytes();
}

std::optional<int> ImageProgress::Percent() const noexcept {
  const auto expected = Expected();
  if (!expected) return std::nullopt;
  if (*expected == 0 || written_ >= *expected) return 100;
  return static_cast<int>(written_ * 100 / *expected);
}

}  // namespace cmdproc
