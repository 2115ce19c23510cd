#include "core/start_scan_script.h"

#include "core/scan_script.h"
#include "platform/session/session.h"

namespace morvid {

bool StartScanScript(std::string_view SaneDir, bool closeWindow) {
  const SessionArguments arguments = ScanSessionArguments(SaneDir, closeWindow);
  // A cut argument text would name some other script than the one written.
  if (arguments.tooLong) return false;
  const auto processor = platform::FindSessionProgram("cmd.exe");
  if (!processor) return false;
  return platform::StartSession(*processor, "cmd.exe", arguments.text).has_value();
}

}  // namespace morvid
