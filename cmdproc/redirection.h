// Opening a line's redirection before its program starts.
//
//   RedirectionOpening opened = OpenRedirection({RedirectionKind::Output, "C:\\scans\\a.pnm"}, "scanimage");
//   if (!opened.ready) Fail(opened.failure);
//
// Contract: input ("<") hands the program the file itself. Output (">",
// ">>", "2>") hands it the write end of a pipe and keeps the file for the
// processor, which copies the pipe into it (see output_pump.h), so that a
// write that fails is the processor's to see and report. Every descriptor is
// close-on-exec; the program gets its own copy of `childEnd` only.
#pragma once

#include "cmdproc/child_process.h"
#include "cmdproc/created_file.h"
#include "cmdproc/line_parser.h"
#include "cmdproc/unique_fd.h"

#include <optional>
#include <string>
#include <string_view>

namespace cmdproc {

struct ReadyRedirection {
  StreamReplacement replacement;  // the program's stream and its new source, childEnd
  UniqueFd childEnd;              // the file (input) or the pipe's write end (output)
  UniqueFd pipeRead;              // output only: what the processor copies from
  UniqueFd file;                  // output only: the target the processor writes
  std::optional<CreatedFile> created;  // output only: the target, when this opening made it
};

struct RedirectionOpening {
  std::optional<ReadyRedirection> ready;
  std::string failure;  // the message when nothing is ready
};

// Opens the target of `redirection`, written for `program`.
[[nodiscard]] RedirectionOpening OpenRedirection(const Redirection& redirection, std::string_view program);

}  // namespace cmdproc
