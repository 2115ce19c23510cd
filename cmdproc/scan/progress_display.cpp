#include "cmdproc/scan/progress_display.h"

#include "cmdproc/scan/progress_text.h"
#include "platform/process.h"

#include <string>

namespace cmdproc {
namespace {

// Back to the line's start; after the text, erase what an earlier, longer
// line left.
constexpr std::string_view LineStart = "\r";
constexpr std::string_view EraseToEnd = "\x1b[K";

}  // namespace

void ProgressDisplay::Show(const ImageProgress& progress, Clock::time_point now) {
  if (drawn_ && now - *drawn_ < RedrawPeriod) return;
  drawn_ = now;
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - start_);
  Write(std::string(LineStart) + ProgressLine(progress, elapsed) + std::string(EraseToEnd));
}

void ProgressDisplay::Clear() {
  if (!drawn_) return;
  Write(std::string(LineStart) + std::string(EraseToEnd));
  drawn_.reset();
}

void ProgressDisplay::Write(const std::string& text) {
  // A terminal that takes no more is not worth failing the scan for.
  platform::WriteAll(terminal_, text);
}

}  // namespace cmdproc
