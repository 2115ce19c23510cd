// Following an image while a program writes it: how many bytes are there,
// and how many the image's header says there will be. Pure bookkeeping on
// the bytes handed to it; drawing is ProgressDisplay's job.
//
//   ImageProgress progress;
//   progress.Add("P5\n4 2\n255\n");  progress.Add("abcd");
//   progress.Written() == 15;  progress.Expected() == 19;  progress.Percent() == 78
#pragma once

#include "cmdproc/pnm_header.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cmdproc {

class ImageProgress {
 public:
  // Counts `bytes`, the next ones written to the file. Only the first
  // bytes, until the header is read, are looked at.
  void Add(std::string_view bytes);

  [[nodiscard]] std::uint64_t Written() const noexcept { return written_; }
  // The header, once it has been read whole.
  [[nodiscard]] const std::optional<PnmHeader>& Header() const noexcept { return header_; }
  // The file's size when complete, once the header says.
  [[nodiscard]] std::optional<std::uint64_t> Expected() const noexcept;
  // Written as a share of Expected, 0 to 100, rounded down.
  [[nodiscard]] std::optional<int> Percent() const noexcept;
  // True once the bytes can no longer become a PNM header.
  [[nodiscard]] bool NotAnImage() const noexcept { return notAnImage_; }

 private:
  std::uint64_t written_ = 0;
  std::string start_;  // the bytes of a header not yet read whole
  std::optional<PnmHeader> header_;
  bool notAnImage_ = false;
};

}  // namespace cmdproc
