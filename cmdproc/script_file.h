// Reading a command script into its lines, refusing what cannot be one.
//
//   ScriptLines("SET A=1\r\nCD x\n") == {{"SET A=1", "CD x"}, ""}
//   ReadScriptFile("/tmp") fails with "Is a directory"
//
// Contract: a script is a regular file, read whole and closed before any of
// its lines runs, so that a line that rewrites it (a Scan while the last
// one runs) does not change what follows, and no program it starts
// inherits it. A FIFO, device or directory is refused without waiting on
// it. Lines end in CR LF or LF; a CR that ends no line is refused, as a
// script whose lines end in CR alone would run as one long line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cmdproc {

struct ScriptText {
  std::string text;
  std::string failure;  // why it could not be read; empty when it was
};

// The content of the script at `hostPath`.
[[nodiscard]] ScriptText ReadScriptFile(const std::string& hostPath);

struct SplitScript {
  std::vector<std::string> lines;
  std::string failure;  // why the text is not a script; empty when it is
};

// The lines of `text`, line ends removed.
[[nodiscard]] SplitScript ScriptLines(std::string_view text);

}  // namespace cmdproc
