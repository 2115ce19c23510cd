#include "core/scan_script.h"

#include "text/text.h"
#include "platform/os2_files.h"

namespace morvid {
namespace {

constexpr std::string_view ScriptName = "DoScan.cmd";

// A cut text would write or start some other file than the one meant, so
// every text of the scan is measured here, once.
bool AnyTooLong(const ScanScript& script, std::string_view SaneDir) {
  if (script.path.size() > ShortStringLimit) return true;
  if (ScanSessionArguments(SaneDir, true).size() > ShortStringLimit) return true;
  for (const std::string& line : script.lines)
    if (line.size() > ShortStringLimit) return true;
  return false;
}

}  // namespace

ScanScript ComposeScanScript(std::string_view SaneDrive, std::string_view SaneCdDir, std::string_view SaneDir,
                             std::string_view ScanCommand, bool viewer, std::string_view viewerProgram,
                             std::string_view outputFile) {
  ScanScript script;
  script.path = Join({SaneDir, ScriptName});
  script.lines = {"SET EMXOPT=-h120", std::string(SaneDrive), Join({"CD ", SaneCdDir})};
  if (viewer) {
    // The scan runs to its end before the viewer's line, so the viewer
    // always opens a complete image.
    script.lines.push_back(Join({"start /c /b ", ScanCommand}));
    script.lines.push_back(Join({"start /f ", viewerProgram, " ", outputFile, " /sho"}));
  } else {
    script.lines.emplace_back(ScanCommand);
  }
  script.tooLong = AnyTooLong(script, SaneDir);
  return script;
}

int WriteScanScript(const ScanScript& script) {
  return platform::WriteTextFile(script.path, script.lines);
}

std::string ScanSessionArguments(std::string_view SaneDir, bool closeWindow) {
  return Join({closeWindow ? " /c " : " /k ", SaneDir, ScriptName});
}

}  // namespace morvid
