#include "cmdproc/progress_display.h"

#include "cmdproc/progress_text.h"

#include <cerrno>
#include <string>
#include <unistd.h>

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
  std::string_view left = text;
  while (!left.empty()) {
    const ssize_t written = write(terminal_, left.data(), left.size());
    if (written < 0 && errno == EINTR) continue;
    // A terminal that takes no more is not worth failing the scan for.
    if (written <= 0) return;
    left.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace cmdproc
