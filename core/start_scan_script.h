// Starting the command processor on the scan script, in a window of its own.
#pragma once

#include <string_view>

namespace morvid {

// Starts "cmd.exe" with ScanSessionArguments(SaneDir, closeWindow) in a new
// session and returns at once. False when nothing could be started; how
// the session fares later is the session backend's to tell.
[[nodiscard]] bool StartScanScript(std::string_view SaneDir, bool closeWindow);

}  // namespace morvid
