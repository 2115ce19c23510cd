// The command script DoScan.cmd and the argument text of its session.
//
//   ComposeScanScript("D:", "\\SANE\\BIN", "D:\\SANE\\BIN\\", command, false, "", out)
//     .lines == {"SET EMXOPT=-h120", "D:", "CD \\SANE\\BIN", command}
//   ScanSessionArguments("D:\\SANE\\BIN\\", true) == " /c D:\\SANE\\BIN\\DoScan.cmd"
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvid {

struct ScanScript {
  std::string path;                // SaneDir followed by "DoScan.cmd"
  std::vector<std::string> lines;  // without line ends
  bool tooLong = false;            // a line, the path or the session's arguments passed 255 characters
};

// The script's name and lines: four lines, or five with the viewer.
[[nodiscard]] ScanScript ComposeScanScript(std::string_view SaneDrive, std::string_view SaneCdDir,
                                           std::string_view SaneDir, std::string_view ScanCommand, bool viewer,
                                           std::string_view viewerProgram, std::string_view outputFile);

// Creates or replaces the script file, each line ended by CR LF, whole
// (the caller refuses a script that is tooLong). 0, or the errno of why it
// could not be created or fully written.
[[nodiscard]] int WriteScanScript(const ScanScript& script);

// " /c " or " /k ", then SaneDir and "DoScan.cmd", whole.
[[nodiscard]] std::string ScanSessionArguments(std::string_view SaneDir, bool closeWindow);

}  // namespace morvid
