// Opening a line's redirection before its program starts.
//
//   RedirectionOpening opened = OpenRedirection({RedirectionKind::Output, "C:\\scans\\a.pnm"}, "scanimage");
//   if (!opened.ready) Fail(opened.failure);
//
// Contract: the program is handed the file itself, so its bytes reach the
// file with no copy on the way. Input ("<") and appending (">>", "2>")
// open the named file. Output (">") writes a new file that takes the name
// only when the processor commits it (platform/replaced_file.h): until
// then the name keeps what it held. Every descriptor is close-on-exec; the
// program gets its own copy only.
#pragma once

#include "cmdproc/child_process.h"
#include "cmdproc/line_parser.h"
#include "platform/replaced_file.h"
#include "platform/unique_fd.h"

#include <optional>
#include <string>
#include <string_view>

namespace cmdproc {

// The file a ">" writes is the platform's safe write.
using platform::ReplacedFile;

struct ReadyRedirection {
  StreamReplacement replacement;       // the program's stream and the file it takes
  platform::UniqueFd file;             // input, appending and "2>": the named file
  std::optional<ReplacedFile> output;  // ">": the new file for the name
};

struct RedirectionOpening {
  std::optional<ReadyRedirection> ready;
  std::string failure;  // the message when nothing is ready
};

// Opens the target of `redirection`, written for `program`.
[[nodiscard]] RedirectionOpening OpenRedirection(const Redirection& redirection, std::string_view program);

}  // namespace cmdproc
