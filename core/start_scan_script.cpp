#include "core/start_scan_script.h"

#include "core/scan_script.h"
#include "core/scan_values.h"
#include "platform/session/session.h"

namespace morvid {

bool StartScanScript(std::string_view SaneDir, bool closeWindow) {
  const std::string arguments = ScanSessionArguments(SaneDir, closeWindow);
  // The title is the program's name, as the session has always been called.
  return platform::StartSession({std::string(CommandProcessor), std::string(CommandProcessor), arguments});
}

}  // namespace morvid
