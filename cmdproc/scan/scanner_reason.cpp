/*
 * Finds SANE's reason words in scanimage's error output and turns them into advice. LineBehind
 * cuts out the words that follow a lead, and ReasonAdvice gives what to do for them.
 */
#include "cmdproc/scan/scanner_reason.h"

namespace cmdproc {

std::optional<std::string> ReasonAdvice(std::string_view reason) {
  // Only an exact match counts; NoSuchDevice, like any other words, gets no advice here.
  if (reason == AccessDenied)
    return "This user may not use the scanner's device. On Debian a scanner belongs to the group \"scanner\" (some "
           "USB devices to \"lp\"): add yourself to it (sudo adduser $USER scanner), then log out and in again, "
           "since a new group counts only from the next login. If \"sudo scanimage -L\" lists the scanner and "
           "\"scanimage -L\" does not, it is the permissions.";
  if (reason == DeviceBusy)
    return "Another program holds the scanner: another scan program, or a saned serving it to the network (on a "
           "network scanner, another computer or the scanner's own panel). Close it or wait until its scan has "
           "ended, then scan again.";
  if (reason == DeviceIoError)
    return "The scanner did not answer: check its cable or its network connection and that it is switched on; a USB "
           "scanner may need to be plugged in again.";
  return std::nullopt;
}

std::optional<std::string_view> LineBehind(std::string_view errorOutput, std::string_view lead) {
  // Only the first place of lead counts. Example: "x\nsane_start: Device busy\r\nmore" with lead
  // "sane_start: " gives "Device busy". The view runs to the next '\n', or to the end when there
  // is none, and a '\r' before it is dropped. The view points into errorOutput and lives only as
  // long as that text.
  const std::size_t at = errorOutput.find(lead);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view line = errorOutput.substr(at + lead.size());
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

}  // namespace cmdproc
