// Draws the progress of an image being written on one terminal line,
// redrawn in place. The caller decides that the output is a terminal;
// this only draws, at most a few times a second, whatever it is called.
//
//   ProgressDisplay display(STDOUT_FILENO, Clock::now());
//   ... display.Show(progress, Clock::now());  // on new bytes and on ticks
//   display.Clear();                           // before the next line
#pragma once

#include "cmdproc/scan/image_progress.h"

#include <chrono>
#include <optional>
#include <string>

namespace cmdproc {

class ProgressDisplay {
 public:
  using Clock = std::chrono::steady_clock;

  // Draws on `terminal`, elapsed time counted from `start`.
  ProgressDisplay(int terminal, Clock::time_point start) noexcept : terminal_(terminal), start_(start) {}

  // Redraws the line when the last drawing is older than a redraw period
  // (the first call always draws).
  void Show(const ImageProgress& progress, Clock::time_point now);
  // Empties the line, if anything was drawn, so that what follows starts
  // at its beginning.
  void Clear();

  // How often the line is redrawn at most.
  static constexpr std::chrono::milliseconds RedrawPeriod{200};

 private:
  void Write(const std::string& text);

  int terminal_;
  Clock::time_point start_;
  std::optional<Clock::time_point> drawn_;
};

}  // namespace cmdproc
