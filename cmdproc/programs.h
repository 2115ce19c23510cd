// Finding the program of a command line, and handing it host names.
//
//   ProgramFinder finder;
//   finder.Find("scanimage")   // ./SCANIMAGE.EXE, or /usr/bin/scanimage
//
// Contract: a word with a drive or a directory is looked for there; a plain
// word in the current directory, then along PATH. Within each directory
// ".exe" comes first, then ".cmd", then the name as given, so that the
// chosen scanimage.exe wins over a bare scanimage beside it. In the current
// directory and a named one, names match without regard to letter case, as
// on the system the scripts are written for (an exact match first); along
// PATH they match exactly. Only executable files count, and ".cmd" files
// that can be read.
#pragma once

#include "cmdproc/line_parser.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cmdproc {

struct FoundProgram {
  std::string hostPath;
  bool isScript = false;  // a ".cmd" file, run by the processor itself
};

// Remembers what it found along PATH, as a shell's hash table does: a
// script of many program lines walks PATH once per name, not per line.
class ProgramFinder {
 public:
  [[nodiscard]] std::optional<FoundProgram> Find(std::string_view word);
  // Forgets all that PATH gave; for when PATH changes.
  void Forget() noexcept { foundAlongPath_.clear(); }

 private:
  std::unordered_map<std::string, FoundProgram> foundAlongPath_;
};

// `argument` as a host program should see it: an OS/2-style name on a
// ready drive ("C:\x" or "C:x") becomes its host path; anything else is
// passed on unchanged.
[[nodiscard]] std::string HostArgument(std::string_view argument);

// The argument vector of `command` run as `hostPath`: the path first, then
// each argument as HostArgument gives it.
[[nodiscard]] std::vector<std::string> ProgramArguments(const std::string& hostPath, const CommandLine& command);

}  // namespace cmdproc
