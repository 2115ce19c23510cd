/*
 * Turns scanimage's exit status into a plain sentence for the person at the scanner, and tells
 * from a program word whether it names scanimage.
 */
#include "cmdproc/scan/scanimage_status.h"

#include "text/text.h"

namespace cmdproc {

std::string_view ScanimageStatusMeaning(int status) noexcept {
  // Statuses 0 and 5, negatives and anything above 11 fall to the empty string.
  switch (status) {
    case 1: return "the scanner could not be opened, or an option was not accepted";
    case 2: return "the scan was cancelled";
    case 3: return "the scanner is busy";
    case 4: return "the scanner refused to start with these settings";
    case 6: return "the document feeder is jammed";
    case 7: return "there are no documents in the feeder";
    case 8: return "the scanner cover is open";
    case 9: return "I/O error while talking to the scanner";
    case 10: return "out of memory";
    case 11: return "access to the scanner was denied";
    default: return "";
  }
}

bool IsScanimage(std::string_view program) noexcept {
  // The name is what follows the last backslash, slash or colon, so both "C:scanimage" and
  // "/usr/bin/SCANIMAGE.EXE" count, with case ignored.
  const std::size_t separator = program.find_last_of("\\/:");
  const std::string_view name = separator == std::string_view::npos ? program : program.substr(separator + 1);
  return morvid::EqualsIgnoreCase(name, "scanimage") || morvid::EqualsIgnoreCase(name, "scanimage.exe");
}

}  // namespace cmdproc
