#include "cmdproc/scan/scan_watch.h"

#include "cmdproc/scan/device_list.h"
#include "cmdproc/scan/open_failure.h"
#include "cmdproc/scan/scanimage_status.h"

#include <chrono>

namespace cmdproc {
namespace {

// Long enough for a network backend to ask its servers, short enough that a
// server that does not answer cannot hold the window.
constexpr std::chrono::seconds DeviceListLimit{10};

}  // namespace

bool ScanWatch::OnStart(const ProgramRun& run) {
  scanimage_ = IsScanimage(run.program);
  hostPath_ = run.hostPath;
  image_ = !run.target.empty();
  if (image_) images_.OnStart(run.target);
  // scanimage says on its error output why it could not open a scanner.
  return scanimage_;
}

void ScanWatch::OnProgress(int file, std::uint64_t size) {
  if (image_) images_.OnProgress(file, size);
}

RunVerdict ScanWatch::OnEnd(const RunEnd& end) {
  RunVerdict verdict;
  if (image_) verdict.cut = images_.OnEnd(end.file, end.size, end.status == 0);
  if (!scanimage_ || end.status == 0) return verdict;
  if (end.status < 128) verdict.meaning = ScanimageStatusMeaning(end.status);
  if (const auto openFailure = FindOpenFailure(end.errorOutput))
    verdict.advice = OpenFailureAdvice(*openFailure, ListDevices(hostPath_, DeviceListLimit), scannerNameCapacity_);
  return verdict;
}

}  // namespace cmdproc
