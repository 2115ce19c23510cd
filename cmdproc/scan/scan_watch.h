// The scan's own knowledge for the processor: an image being written gets
// its progress, its end line once it is kept and its wholeness check
// (ImageWatch); scanimage's statuses get their meaning, a failed write of
// the image its own (write_failure.h); a scanner it could not open gets
// advice by SANE's reason (open_failure.h), an option it would not take
// gets the device's own values for it (option_refusal.h, asking the device
// with the same scanimage), and a scanner that would not start gets advice
// by its reason (start_failure.h).
//
//   ScanWatch watch(std::cout, isatty(STDOUT_FILENO) ? STDOUT_FILENO : -1, 20);
//   processor.SetRunObserver(&watch);
#pragma once

#include "cmdproc/scan/image_watch.h"
#include "cmdproc/run_observer.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace cmdproc {

class ScanWatch : public RunObserver {
 public:
  // End lines go to `out`, progress to `terminal` (-1: none). A device name
  // longer than `scannerNameCapacity` cannot be typed as the Scanner and
  // gets the alias advice.
  ScanWatch(std::ostream& out, int terminal, std::size_t scannerNameCapacity)
      : images_(out, terminal), scannerNameCapacity_(scannerNameCapacity) {}

  bool OnStart(const ProgramRun& run) override;
  void OnProgress(int file, std::uint64_t size) override;
  [[nodiscard]] RunVerdict OnEnd(const RunEnd& end) override;
  void OnKept(bool kept, const std::string& movedTo) override;
  // The line shown about the last whole image once it was kept
  // ("C:\scans\page.pnm: 4.7 MB, 2244 x 2126 pixels, colour"); empty when
  // none was shown.
  [[nodiscard]] const std::string& ImageLine() const noexcept { return images_.EndLine(); }

 private:
  ImageWatch images_;
  std::size_t scannerNameCapacity_;
  bool scanimage_ = false;
  bool image_ = false;
  std::string hostPath_;
  std::vector<std::string> arguments_;
};

}  // namespace cmdproc
