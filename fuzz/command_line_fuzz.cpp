// Any script line must parse into words without blanks, a redirection
// target without surrounding blanks, and, for the program word, only a
// program file that really exists. A program started with START /F takes
// the rest of its line as one name, blanks inside and nothing redirected.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "cmdproc/line_parser.h"
#include "cmdproc/programs.h"

namespace {

bool HasBlank(std::string_view text) { return text.find_first_of(" \t") != std::string_view::npos; }

void CheckCommand(const cmdproc::CommandLine& command) {
  if (HasBlank(command.program)) std::abort();
  for (const std::string& argument : command.arguments)
    if (argument.empty() || HasBlank(argument)) std::abort();
  if (command.redirection && cmdproc::TrimBlanks(command.redirection->target) != command.redirection->target)
    std::abort();
}

void CheckDetached(const cmdproc::CommandLine& command) {
  if (HasBlank(command.program) || command.redirection) std::abort();
  for (const std::string& argument : command.arguments)
    if (argument.empty() || cmdproc::TrimBlanks(argument) != argument) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const cmdproc::ParsedLine parsed = cmdproc::ParseLine(line);
  CheckCommand(parsed.command);
  const cmdproc::StartCommand start = cmdproc::ParseStart(parsed.rest);
  if (start.detached) {
    CheckDetached(start.command);
  } else {
    CheckCommand(start.command);
  }

  if (const auto assignment = cmdproc::ParseAssignment(parsed.rest)) {
    if (assignment->name.empty() || assignment->name.find('=') != std::string::npos) std::abort();
  }
  if (const auto invocation = cmdproc::ParseInvocation(line)) {
    if (cmdproc::TrimBlanks(invocation->script) != invocation->script) std::abort();
  }

  if (!parsed.command.program.empty() && parsed.command.program.find('\0') == std::string::npos) {
    if (const auto found = cmdproc::ProgramFinder().Find(parsed.command.program)) {
      struct stat info {};
      if (stat(found->hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) std::abort();
    }
  }
  return 0;
}
