// Following an image while a program writes it: how many bytes are there,
// and how many the image's header says there will be. Pure bookkeeping on
// what it is told; drawing is ProgressDisplay's job.
//
//   ImageProgress progress;
//   progress.ReadHead("P5\n4 2\n255\nabcd");  progress.SetWritten(15);
//   progress.Expected() == 19;  progress.Percent() == 78
#pragma once

#include "cmdproc/scan/pnm_header.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace cmdproc {

class ImageProgress {
 public:
  // The file's first bytes, once: HeadSize of them, or all when the file
  // is shorter.
  void ReadHead(std::string_view head);
  // The file's size so far.
  void SetWritten(std::uint64_t written) noexcept { written_ = written; }

  [[nodiscard]] std::uint64_t Written() const noexcept { return written_; }
  // The header, once it has been read.
  [[nodiscard]] const std::optional<PnmHeader>& Header() const noexcept { return header_; }
  // The file's size when complete, once the header says.
  [[nodiscard]] std::optional<std::uint64_t> Expected() const noexcept;
  // Written as a share of Expected, 0 to 100, rounded down.
  [[nodiscard]] std::optional<int> Percent() const noexcept;
  // The file ended inside what began as a PNM header.
  [[nodiscard]] bool EndsInsideHeader() const noexcept { return endsInsideHeader_; }

  // More than any header scanimage writes, comments and all: a head this
  // long that holds no whole header is no image.
  static constexpr std::size_t HeadSize = 4096;

 private:
  std::uint64_t written_ = 0;
  std::optional<PnmHeader> header_;
  bool endsInsideHeader_ = false;
};

}  // namespace cmdproc
