/*
 * Follows one redirected write for the user. OnStart resets the name, the progress and the
 * terminal display, OnHead and OnProgress feed in the header and the byte count, and OnEnd clears
 * the display and then reports a short image or prints a summary.
 */
#include "cmdproc/image_watch.h"

#include "cmdproc/progress_text.h"
#include "cmdproc/visible_text.h"

#include <ostream>

namespace cmdproc {

static_assert(ImageProgress::HeadSize <= OutputObserver::HeadSize, "the head must hold any header");

void ImageWatch::OnStart(std::string_view target) {
  name_ = VisibleText(target);
  progress_ = ImageProgress();
  display_.reset();
  // Below zero means no terminal: progress is still counted but never drawn.
  if (terminal_ >= 0) display_.emplace(terminal_, ProgressDisplay::Clock::now());
}

void ImageWatch::OnHead(std::string_view head) { progress_.ReadHead(head.substr(0, ImageProgress::HeadSize)); }

void ImageWatch::OnProgress(std::uint64_t written) {
  progress_.SetWritten(written);
  if (display_) display_->Show(progress_, ProgressDisplay::Clock::now());
}

std::optional<std::string> ImageWatch::OnEnd(std::uint64_t written, int error) {
  progress_.SetWritten(written);
  if (display_) display_->Clear();
  display_.reset();
  // After a failed write there is neither a message nor a summary.
  if (error != 0) return std::nullopt;
  if (std::string shortImage = ShortImageMessage(name_, progress_); !shortImage.empty()) return shortImage;
  // Output that is no image (a program's text sent to a file) is not
  // summed up.
  if (progress_.Header()) out_ << ImageSummary(name_, progress_) << std::endl;
  return std::nullopt;
}

}  // namespace cmdproc
