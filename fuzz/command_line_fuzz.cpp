// Any script line must parse into a program call that keeps what the line
// says: a program word without blanks; arguments from which every quote is
// gone, which hold a blank or are empty only where the line holds a quote;
// a redirection target without surrounding blanks; every character of the
// line but blanks and quotes kept, in its order, none added; and the call,
// written back with each argument quoted, reads as itself. The line's text
// without its quotes, put in quotes, is one argument as it stands. For the
// program word, only a program file that really exists. A program started
// with START /F takes the rest of its line as one name, blanks and quotes
// inside and nothing redirected.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "cmdproc/line_parser.h"
#include "cmdproc/programs.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool HasBlank(std::string_view text) { return text.find_first_of(" \t") != std::string_view::npos; }

std::string_view OperatorText(cmdproc::RedirectionKind kind) {
  switch (kind) {
    case cmdproc::RedirectionKind::Input: return "<";
    case cmdproc::RedirectionKind::Output: return ">";
    case cmdproc::RedirectionKind::Append: return ">>";
    case cmdproc::RedirectionKind::Error: return "2>";
  }
  std::abort();
}

// The characters that are neither blank nor quote: what no reading of a
// line may lose, add or reorder.
std::string Substance(std::string_view text) {
  std::string kept;
  std::copy_if(text.begin(), text.end(), std::back_inserter(kept),
               [](char c) { return c != ' ' && c != '\t' && c != '"'; });
  return kept;
}

// The call's pieces end to end, in the order the line holds them.
std::string Joined(const cmdproc::CommandLine& command) {
  std::string text = command.program;
  for (const std::string& argument : command.arguments) text += argument;
  if (command.redirection) (text += OperatorText(command.redirection->kind)) += command.redirection->target;
  return text;
}

// The call as a line again, every argument in quotes and the target apart
// from its operator, so that nothing in either can read as something else.
std::string WrittenBack(const cmdproc::CommandLine& command) {
  std::string text = command.program;
  for (const std::string& argument : command.arguments) ((text += " \"") += argument) += '"';
  if (command.redirection)
    (((text += ' ') += OperatorText(command.redirection->kind)) += ' ') += command.redirection->target;
  return text;
}

void CheckCommand(const cmdproc::CommandLine& command, bool lineHasQuote) {
  Require(!HasBlank(command.program));
  for (const std::string& argument : command.arguments) {
    Require(argument.find('"') == std::string::npos);
    Require(lineHasQuote || (!argument.empty() && !HasBlank(argument)));
  }
  if (command.redirection) Require(cmdproc::TrimBlanks(command.redirection->target) == command.redirection->target);
  Require(cmdproc::ParseCommandLine(WrittenBack(command)) == command);
}

void CheckDetached(const cmdproc::CommandLine& command) {
  Require(!HasBlank(command.program) && !command.redirection);
  for (const std::string& argument : command.arguments)
    Require(!argument.empty() && cmdproc::TrimBlanks(argument) == argument);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const bool lineHasQuote = line.find('"') != std::string::npos;
  const cmdproc::ParsedLine parsed = cmdproc::ParseLine(line);
  CheckCommand(parsed.command, lineHasQuote);
  if (parsed.kind == cmdproc::ParsedLine::Kind::Command) {
    std::string_view read = line;
    if (read.ends_with('\r')) read.remove_suffix(1);
    Require(Substance(Joined(parsed.command)) == Substance(read));
  }
  // Whatever a value holds but quotes, in quotes it is one argument as it stands.
  std::string value = line;
  std::erase(value, '"');
  Require(cmdproc::ParseCommandLine("prog \"" + value + '"').arguments == std::vector{value});

  const cmdproc::StartCommand start = cmdproc::ParseStart(parsed.rest);
  if (start.detached) {
    CheckDetached(start.command);
  } else {
    CheckCommand(start.command, lineHasQuote);
  }

  if (const auto assignment = cmdproc::ParseAssignment(parsed.rest)) {
    Require(!assignment->name.empty() && assignment->name.find('=') == std::string::npos);
  }
  if (const auto invocation = cmdproc::ParseInvocation(line)) {
    Require(cmdproc::TrimBlanks(invocation->script) == invocation->script);
  }

  if (!parsed.command.program.empty() && parsed.command.program.find('\0') == std::string::npos) {
    if (const auto found = cmdproc::ProgramFinder().Find(parsed.command.program)) {
      struct stat info {};
      Require(stat(found->hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode));
    }
  }
  return 0;
}
