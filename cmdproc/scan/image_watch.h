// Watching each image a redirected program writes: progress on the
// terminal while it grows, one line about it once its name holds it, and a
// failure when it is shorter than its header says.
//
//   ImageWatch watch(std::cout, isatty(STDOUT_FILENO) ? STDOUT_FILENO : -1);
//   watch.OnStart(target); ... watch.OnProgress(file, size); ...
//   const auto cut = watch.OnEnd(file, size, succeeded);
//   ... the file is renamed to the target, or not ...
//   watch.OnKept(renamed, movedTo);
#pragma once

#include "cmdproc/scan/image_file.h"
#include "cmdproc/scan/image_progress.h"
#include "cmdproc/scan/progress_display.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace cmdproc {

class ImageWatch {
 public:
  // The line about a whole image goes to `out`. Progress is drawn on
  // `terminal`, or nowhere when it is -1.
  ImageWatch(std::ostream& out, int terminal) : out_(out), terminal_(terminal) {}

  // A new image, named `target` as the script wrote it.
  void OnStart(std::string_view target);
  // The file `file` holds `size` bytes so far.
  void OnProgress(int file, std::uint64_t size);
  // Wipes the progress line; makes the line about the file, its size and
  // dimensions when it is a whole image; returns why it is not whole
  // otherwise, with the file system's free space when that explains it. The
  // file's first bytes say the format (image_format.h), or else the
  // target's name does (image_file.h); a file of neither is read as PNM
  // when it holds PNM data, and is no image otherwise.
  [[nodiscard]] std::optional<std::string> OnEnd(int file, std::uint64_t size, bool succeeded);
  // Shows the line made at the end when the target now holds the image,
  // naming it where it is when its folder was moved (`movedTo`).
  void OnKept(bool kept, std::string_view movedTo);
  // The line shown about the last whole image, until the next one starts;
  // empty when none was shown.
  [[nodiscard]] const std::string& EndLine() const noexcept { return endLine_; }

 private:
  // Reads the header, and the format from the first bytes, once the file
  // holds enough of it, or at its end.
  void ReadHeadOnce(int file, std::uint64_t size, bool atEnd);
  std::optional<std::string> CheckWholeFile(int file, std::uint64_t size);
  // Holds the line about a whole image until it is kept.
  void Hold(std::string line) { heldLine_ = std::move(line); }

  std::ostream& out_;
  int terminal_;
  std::string name_;
  std::string heldLine_;
  std::string endLine_;
  ImageFormat format_ = ImageFormat::Other;
  bool headRead_ = false;
  ImageProgress progress_;
  std::optional<ProgressDisplay> display_;
};

}  // namespace cmdproc
