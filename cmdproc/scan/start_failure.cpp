#include "cmdproc/scan/start_failure.h"

#include "cmdproc/scan/scanner_reason.h"

namespace cmdproc {

std::optional<std::string> FindStartFailure(std::string_view errorOutput) {
  const std::optional<std::string_view> reason = LineBehind(errorOutput, "sane_start: ");
  if (!reason) return std::nullopt;
  return std::string(*reason);
}

std::vector<std::string> StartFailureAdvice(std::string_view reason, std::string_view device) {
  if (const std::optional<std::string> advice = ReasonAdvice(reason)) return {*advice};
  if (reason != NoSuchDevice) return {};
  std::vector<std::string> lines{"Try another mode or resolution, or a smaller area."};
  // sane-backends' escl backend fails so against scanners that airscan,
  // another backend for the same driverless scanners, drives well.
  if (device.starts_with("escl:"))
    lines.emplace_back("SANE's airscan backend reaches the same network scanner another way: type \"airscan\" as "
                       "the Scanner, or an airscan: name that scanimage -L lists.");
  return lines;
}

}  // namespace cmdproc
