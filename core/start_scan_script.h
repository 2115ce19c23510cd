// Starting the command processor on the scan script, in a window of its own.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/session/session.h"

namespace morvid {

// Starts "cmd.exe" with ScanSessionArguments(SaneDir, closeWindow) in a new
// session and returns at once. `outputFile` is the file the scan makes,
// named to the user should the session end before the scan has; `guard` is
// let go once the session has read the script (or did not begin, or
// ended). `ended` learns how the scan went (platform/session/session.h).
// Not started, and why, when nothing could be started; how the session
// fares later is the session backend's to tell.
[[nodiscard]] platform::SessionStart StartScanScript(std::string_view SaneDir, bool closeWindow,
                                                     std::string_view outputFile, std::shared_ptr<const void> guard,
                                                     std::function<void(bool)> ended = {});

}  // namespace morvid
