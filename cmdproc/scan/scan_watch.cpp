#include "cmdproc/scan/scan_watch.h"

#include "cmdproc/scan/device_list.h"
#include "cmdproc/scan/open_failure.h"
#include "cmdproc/scan/option_refusal.h"
#include "cmdproc/scan/scan_arguments.h"
#include "cmdproc/scan/scanimage_query.h"
#include "cmdproc/scan/scanimage_status.h"
#include "cmdproc/scan/start_failure.h"
#include "cmdproc/scan/write_failure.h"
#include "core/device_options.h"

#include <chrono>

namespace cmdproc {
namespace {

// Long enough for a network backend to ask its servers, short enough that a
// server that does not answer cannot hold the window.
constexpr std::chrono::seconds DeviceListLimit{10};
// The device has just been opened by the scan: it answers at once or not.
constexpr std::chrono::seconds DeviceOptionsLimit{5};

// The refused option in the device's words; nothing when it cannot be asked.
std::vector<std::string> RefusalAdvice(const OptionRefusal& refusal, const std::string& scanimage,
                                       std::span<const std::string> arguments) {
  const std::optional<std::string> device = ScanDevice(arguments);
  if (!device) return {};
  const ScanimageAnswer answer = AskScanimage(scanimage, {"--device-name=" + *device, "-A"}, DeviceOptionsLimit);
  if (!answer.Succeeded()) return {};
  return OptionRefusalAdvice(refusal, arguments, morvid::ReadDeviceOptions(answer.output));
}

}  // namespace

bool ScanWatch::OnStart(const ProgramRun& run) {
  scanimage_ = IsScanimage(run.program);
  hostPath_ = run.hostPath;
  arguments_.assign(run.arguments.begin(), run.arguments.end());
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
  // Status 1 says the scan could not begin; its own words say when it was
  // the image that could not be written.
  if (end.status == 1 && ReportsWriteFailure(end.errorOutput)) {
    verdict.meaning = WriteFailureMeaning(end.file);
    return verdict;
  }
  if (end.status < 128) verdict.meaning = ScanimageStatusMeaning(end.status);
  if (const auto openFailure = FindOpenFailure(end.errorOutput)) {
    const DeviceListing listing = ListsDevices(*openFailure) ? ListDevices(hostPath_, DeviceListLimit) : DeviceListing{};
    verdict.advice = OpenFailureAdvice(*openFailure, listing, scannerNameCapacity_);
    verdict.toDo = OpenFailureToDo(*openFailure, listing);
    return verdict;
  }
  if (const auto refusal = FindOptionRefusal(end.errorOutput)) {
    verdict.advice = RefusalAdvice(*refusal, hostPath_, arguments_);
  } else if (const auto reason = FindStartFailure(end.errorOutput)) {
    verdict.advice = StartFailureAdvice(*reason, ScanDevice(arguments_).value_or(""));
  }
  // Their first line is what to do: the values the scanner takes, or the
  // reason's advice.
  if (!verdict.advice.empty()) verdict.toDo = verdict.advice.front();
  return verdict;
}

void ScanWatch::OnKept(bool kept, const std::string& movedTo) {
  if (image_) images_.OnKept(kept, movedTo);
}

}  // namespace cmdproc
