// The scan's own knowledge for the processor: an image being written gets
// its progress, its end line and its wholeness check (ImageWatch);
// scanimage's statuses get their meaning, and a scanner it could not open
// gets the devices SANE does see and the alias advice.
//
//   ScanWatch watch(std::cout, isatty(STDOUT_FILENO) ? STDOUT_FILENO : -1, 20);
//   processor.SetRunObserver(&watch);
#pragma once

#include "cmdproc/scan/image_watch.h"
#include "cmdproc/run_observer.h"

#include <cstddef>
#include <iosfwd>
#include <string>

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

 private:
  ImageWatch images_;
  std::size_t scannerNameCapacity_;
  bool scanimage_ = false;
  bool image_ = false;
  std::string hostPath_;
};

}  // namespace cmdproc
