#include "core/start_scan_script.h"

#include <utility>

#include "core/scan_script.h"
#include "core/scan_values.h"
#include "platform/session/session.h"

namespace morvid {

platform::SessionStart StartScanScript(std::string_view SaneDir, bool closeWindow, std::string_view outputFile,
                                       std::shared_ptr<const void> guard, std::function<void(bool)> ended) {
  const std::string arguments = ScanSessionArguments(SaneDir, closeWindow);
  // The title is the program's name, as the session has always been called.
  return platform::StartSession({std::string(CommandProcessor), std::string(CommandProcessor), arguments,
                                 std::string(outputFile), std::move(guard), std::move(ended)});
}

}  // namespace morvid
