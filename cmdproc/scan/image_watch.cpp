#include "cmdproc/scan/image_watch.h"

#include "cmdproc/scan/image_file.h"
#include "cmdproc/scan/progress_text.h"
#include "cmdproc/scan/write_failure.h"
#include "cmdproc/visible_text.h"

#include <ostream>
#include <unistd.h>

namespace cmdproc {
namespace {

// A program that ignores its failed writes (scanimage ends with status 0
// on a full disk) leaves the file short: the file system says why.
// `missing` is how much more the image needed, where its header says.
std::string WhyShort(int file, std::uint64_t missing) {
  const std::string shortfall = DiskSpaceShortfall(file, missing);
  return shortfall.empty() ? "" : "; " + shortfall;
}

// Formats whose wholeness only the whole file tells; PNM's header tells it
// up front, and scanimage writes PNM for any other name.
bool CheckedAtTheEnd(ImageFormat format) {
  return format == ImageFormat::Tiff || format == ImageFormat::Png || format == ImageFormat::Jpeg ||
         format == ImageFormat::Pdf;
}

std::string_view FormatText(ImageFormat format) {
  switch (format) {
    case ImageFormat::Tiff: return "TIFF";
    case ImageFormat::Png: return "PNG";
    case ImageFormat::Jpeg: return "JPEG";
    case ImageFormat::Pdf: return "PDF";
    default: return "";
  }
}

}  // namespace

void ImageWatch::OnStart(std::string_view target) {
  name_ = VisibleText(target);
  heldLine_.clear();
  endLine_.clear();
  format_ = FormatOfName(target);
  headRead_ = false;
  progress_ = ImageProgress();
  display_.reset();
  if (terminal_ >= 0) display_.emplace(terminal_, ProgressDisplay::Clock::now());
}

void ImageWatch::ReadHeadOnce(int file, std::uint64_t size, bool atEnd) {
  if (headRead_ || (size < ImageProgress::HeadSize && !atEnd)) return;
  std::string head(std::min<std::uint64_t>(size, ImageProgress::HeadSize), '\0');
  const ssize_t count = pread(file, head.data(), head.size(), 0);
  head.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  progress_.ReadHead(head);
  // What the file holds outweighs what its name asks for: a script's own
  // line may write any format under any name.
  if (const ImageFormat held = morvid::FormatOfStart(head); held != ImageFormat::Other) format_ = held;
  headRead_ = true;
}

void ImageWatch::OnKept(bool kept, std::string_view movedTo) {
  // The held line begins with the name the script wrote.
  if (kept && !heldLine_.empty() && !movedTo.empty()) heldLine_.replace(0, name_.size(), VisibleText(movedTo));
  if (kept && !heldLine_.empty()) {
    out_ << heldLine_ << std::endl;
    endLine_ = heldLine_;
  }
  heldLine_.clear();
}

void ImageWatch::OnProgress(int file, std::uint64_t size) {
  ReadHeadOnce(file, size, false);
  progress_.SetWritten(size);
  if (display_) display_->Show(progress_, ProgressDisplay::Clock::now());
}

std::optional<std::string> ImageWatch::OnEnd(int file, std::uint64_t size, bool succeeded) {
  ReadHeadOnce(file, size, true);
  progress_.SetWritten(size);
  if (display_) display_->Clear();
  display_.reset();
  if (!succeeded) return std::nullopt;
  if (CheckedAtTheEnd(format_)) return CheckWholeFile(file, size);
  if (std::string shortImage = ShortImageMessage(name_, progress_); !shortImage.empty()) {
    if (const auto expected = progress_.Expected()) shortImage += WhyShort(file, *expected - size);
    return shortImage;
  }
  // Output that is no image (a program's text sent to a file) is not
  // summed up.
  if (progress_.Header()) Hold(ImageSummary(name_, progress_));
  return std::nullopt;
}

}  // namespace cmdproc

namespace cmdproc {

std::optional<std::string> ImageWatch::CheckWholeFile(int file, std::uint64_t size) {
  const ImageCheck check = CheckImageFile(file, size, format_);
  if (!check.cut.empty()) return name_ + ": " + check.cut + WhyShort(file, NearlyFullBytes);
  std::string line = name_ + ": " + ByteCountText(size);
  if (check.facts) line += ", " + std::to_string(check.facts->width) + " x " + std::to_string(check.facts->height) + " pixels";
  Hold(line + ", " + std::string(FormatText(format_)));
  return std::nullopt;
}

}  // namespace cmdproc
