/*
 * Splits a drive-qualified scanimage path into its drive, its directory, and that directory
 * without drive or closing backslash, or gives empty texts.
 */
#include "core/sane_location.h"

#include "text/text.h"
#include "platform/os2_names.h"

namespace morvid {

SaneLocation SaneLocationOf(std::string_view ScanimagePath) {
  if (!platform::HasDrive(ScanimagePath)) return {};
  const std::string_view directory = DirectoryPart(ScanimagePath);
  return {std::string(Copy(ScanimagePath, 1, 2)), std::string(directory),
          std::string(Copy(directory, 3, static_cast<long>(directory.size()) - 3))};
}

}  // namespace morvid
