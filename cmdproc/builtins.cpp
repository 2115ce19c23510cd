/*
 * Carries out the processor's built-in commands SET, CD (also CHDIR), START and EXIT, and a drive
 * named alone, and finds them by their command word. Each handler reports through the Processor it
 * is handed: it writes any output to Out() and ends the line with one of Succeed, Fail, RunCommand
 * or RequestExit. SET and CD change state of the whole process, namely the environment and the
 * current directory. Every later line and every program started after them sees that change. A
 * successful SET of PATH also makes the processor forget the programs it has already found.
 */
#include "cmdproc/builtins.h"

#include "cmdproc/processor.h"
#include "cmdproc/visible_text.h"
#include "text/text.h"
#include "platform/os2_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <unistd.h>

// The process environment, declared by hand as POSIX asks of programs that use it; SET with
// nothing after it walks it up to its null entry.
extern char** environ;

namespace cmdproc {
namespace {

// Searched in order by FindBuiltin, comparing whole words without regard to case, so "chdir"
// matches CHDIR but "SETX" matches nothing; CD and CHDIR share one handler.
constexpr auto Builtins = std::to_array<Builtin>({
    {"SET", RunSet},
    {"CD", RunCd},
    {"CHDIR", RunCd},
    {"START", RunStart},
    {"EXIT", RunExit},
});

// The current directory is read by expanding "." into the processor's own form of a name and is
// printed with its control characters made visible; when it cannot be read the line fails instead
// of printing nothing.
void PrintCurrentDirectory(Processor& processor) {
  const auto current = platform::ExpandFileName(".");
  if (!current) {
    processor.Fail("the current directory cannot be read");
    return;
  }
  processor.Out() << VisibleText(*current) << '\n';
  processor.Succeed();
}

}  // namespace

// The pointer returned points into the static table, so it stays valid for the whole run.
const Builtin* FindBuiltin(std::string_view word) noexcept {
  const auto found = std::find_if(Builtins.begin(), Builtins.end(),
                                  [&](const Builtin& builtin) { return morvid::EqualsIgnoreCase(word, builtin.name); });
  return found == Builtins.end() ? nullptr : &*found;
}

void RunSet(Processor& processor, std::string_view rest) {
  rest = TrimBlanks(rest);
  if (rest.empty()) {
    // One variable per line, exactly as the environment holds it, "NAME=value".
    for (char** variable = environ; *variable != nullptr; ++variable) processor.Out() << VisibleText(*variable) << '\n';
    processor.Succeed();
    return;
  }
  // Text without a name=value form, such as "no value", fails and repeats the text in the message.
  const auto assignment = ParseAssignment(rest);
  if (!assignment) {
    processor.Fail("SET needs name=value: " + std::string(rest));
    return;
  }
  // An empty value removes the variable, so "X=" leaves no X at all; otherwise the value replaces
  // any earlier one.
  const int result = assignment->value.empty() ? unsetenv(assignment->name.c_str())
                                               : setenv(assignment->name.c_str(), assignment->value.c_str(), 1);
  if (result != 0) {
    processor.Fail("cannot set " + assignment->name + ": " + std::strerror(errno));
    return;
  }
  // Without this, a program already found along the old PATH would still be used after PATH names
  // other directories.
  if (morvid::EqualsIgnoreCase(assignment->name, "PATH")) processor.ForgetFoundPrograms();
  processor.Succeed();
}

void RunCd(Processor& processor, std::string_view rest) {
  const std::string_view directory = TrimBlanks(rest);
  // "C:" alone counts as a drive alone; "C:\x" does not.
  const bool driveAlone = directory.size() == 2 && platform::HasDrive(directory);
  // Any name that is not empty has its drive checked first, so "D:\SANE" fails with "drive D: is
  // not ready" before any directory is tried.
  if (!directory.empty() && !platform::DriveReady(directory)) {
    processor.Fail("drive " + std::string(directory.substr(0, 2)) + " is not ready");
    return;
  }
  if (directory.empty() || driveAlone) {
    PrintCurrentDirectory(processor);
    return;
  }
  const auto host = platform::HostPath(directory);
  // A name the host cannot map, or maps to nothing, is reported as ENOENT; otherwise chdir's errno
  // is taken at once, before anything else can overwrite it.
  const int error = !host || host->empty() ? ENOENT : chdir(host->c_str()) == 0 ? 0 : errno;
  if (error != 0) {
    processor.Fail("cannot change to directory " + std::string(directory) + ": " + std::strerror(error));
    return;
  }
  processor.Succeed();
}

void RunStart(Processor& processor, std::string_view rest) {
  // The parsed command and its detached flag go to RunCommand, which then decides how the line
  // ends.
  const StartCommand start = ParseStart(rest);
  processor.RunCommand(start.command, start.detached);
}

void RunExit(Processor& processor, std::string_view) { processor.RequestExit(); }

// Checks only whether the drive is ready: a ready drive ends the line with success, and any other
// drive fails with the drive named as it was written.
void ChangeDrive(Processor& processor, std::string_view drive) {
  if (!platform::DriveReady(drive)) {
    processor.Fail("drive " + std::string(drive) + " is not ready");
    return;
  }
  processor.Succeed();
}

}  // namespace cmdproc
