// Finding the program of a command line, and handing it host names.
#pragma once

#include "cmdproc/line_parser.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cmdproc {

struct FoundProgram {
  std::string hostPath;
  bool isScript = false;  // a ".cmd" file, run by the processor itself
};

// The program that `word` names. A word with a drive or a directory is
// looked for there; a plain word in the current directory, then along PATH.
// Each place is tried with the name as given, then with ".exe", then with
// ".cmd". Only executable files count, and ".cmd" files that can be read.
[[nodiscard]] std::optional<FoundProgram> FindProgram(std::string_view word);

// `argument` as a host program should see it: an OS/2-style name on a
// ready drive ("C:\x" or "C:x") becomes its host path; anything else is
// passed on unchanged.
[[nodiscard]] std::string HostArgument(std::string_view argument);

// The argument vector of `command` run as `hostPath`: the path first, then
// each argument as HostArgument gives it.
[[nodiscard]] std::vector<std::string> ProgramArguments(const std::string& hostPath, const CommandLine& command);

}  // namespace cmdproc
