#include "cmdproc/processor.h"

#include "cmdproc/builtins.h"
#include "cmdproc/child_process.h"
#include "cmdproc/device_list.h"
#include "cmdproc/error_tap.h"
#include "cmdproc/open_failure.h"
#include "cmdproc/output_pump.h"
#include "cmdproc/program_end.h"
#include "cmdproc/scanimage_status.h"
#include "cmdproc/script_file.h"
#include "cmdproc/visible_text.h"
#include "platform/os2_names.h"
#include "platform/session/detached_process.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <utility>

namespace cmdproc {
namespace {

// Deep enough for any sensible nesting, shallow enough that a script
// calling itself stops with a message instead of a crash.
constexpr int MaxScriptDepth = 16;
// The depth alone leaves the work unbounded: a script calling itself three
// times per level would make 3^16 calls. Scripts have no loops, so no
// sensible set of them makes more calls than it has lines.
constexpr int MaxScriptCalls = 256;

// Long enough for a network backend to ask its servers, short enough that a
// server that does not answer cannot hold the window.
constexpr std::chrono::seconds DeviceListLimit{10};

// Read once: the link names this program for as long as it runs.
const std::string& SelfPath() {
  static const std::string path = [] {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
  }();
  return path;
}

}  // namespace

void Processor::Fail(std::string_view message) {
  Record(message);
  err_ << "cmd.exe: " << failures_.back() << std::endl;
  status_ = 1;
}

void Processor::Record(std::string_view failure) { failures_.push_back(VisibleText(failure)); }

int Processor::ExitStatus() const noexcept {
  if (status_ != 0) return status_;
  return failures_.empty() ? 0 : 1;
}

void Processor::RunLine(std::string_view line) {
  const ParsedLine parsed = ParseLine(line);
  switch (parsed.kind) {
    case ParsedLine::Kind::Empty: return;
    case ParsedLine::Kind::Drive: ChangeDrive(*this, parsed.word); return;
    case ParsedLine::Kind::Command:
      if (const Builtin* builtin = FindBuiltin(parsed.word)) {
        builtin->handler(*this, parsed.rest);
        return;
      }
      RunCommand(parsed.command, false);
      return;
  }
}

void Processor::RunScript(std::string_view os2Name) {
  const auto host = platform::HostPath(os2Name);
  if (!host) {
    Fail("cannot read the script " + std::string(os2Name) + ": the drive is not ready");
    return;
  }
  RunScriptFile(*host, os2Name);
}

void Processor::RunScriptFile(const std::string& hostPath, std::string_view os2Name) {
  const std::string name(os2Name);
  if (scriptDepth_ >= MaxScriptDepth || scriptCalls_ >= MaxScriptCalls) {
    Fail("scripts call each other too " + std::string(scriptDepth_ >= MaxScriptDepth ? "deeply" : "often") + ": " +
         name + "; no further line of them runs");
    scriptsStopped_ = true;
    return;
  }
  ++scriptCalls_;
  const ScriptText script = ReadScriptFile(hostPath);
  if (scriptRead_) std::exchange(scriptRead_, nullptr)();
  if (!script.failure.empty()) {
    Fail("cannot read the script " + name + ": " + script.failure);
    return;
  }
  if (script.text.empty()) {
    Fail("the script " + name + " is empty");
    return;
  }
  const SplitScript lines = ScriptLines(script.text);
  if (!lines.failure.empty()) {
    Fail("cannot run the script " + name + ": " + lines.failure);
    return;
  }
  ++scriptDepth_;
  for (const std::string& line : lines.lines) {
    if (exitRequested_ || scriptsStopped_) break;
    EchoScriptLine(line);
    RunLine(line);
  }
  if (--scriptDepth_ == 0) {
    scriptsStopped_ = false;
    scriptCalls_ = 0;
  }
}

void Processor::EchoScriptLine(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (TrimBlanks(line).empty()) return;
  const auto current = platform::ExpandFileName(".");
  out_ << '[' << VisibleText(current.value_or("?")) << "] " << VisibleText(line) << std::endl;
}

void Processor::Interact(std::istream& in) {
  std::string line;
  while (!exitRequested_) {
    const auto current = platform::ExpandFileName(".");
    out_ << '[' << VisibleText(current.value_or("?")) << "] " << std::flush;
    if (!std::getline(in, line)) break;
    RunLine(line);
  }
}

void Processor::RunCommand(const CommandLine& command, bool detached) {
  if (command.program.empty()) {
    if (command.redirection) Fail("a redirection needs a command before it");
    return;
  }
  const auto found = programs_.Find(command.program);
  if (!found) {
    Fail(command.program + ": program not found");
    return;
  }
  if (detached) {
    StartDetached(found->hostPath, found->isScript, command);
    return;
  }
  if (found->isScript) {
    // A script called from a script runs in this processor, as CALL does:
    // its SET and CD lines hold for the lines after it.
    if (command.redirection) {
      Fail("a command script cannot be redirected: " + command.program);
      return;
    }
    RunScriptFile(found->hostPath, command.program);
    return;
  }
  RunWaited(command.program, found->hostPath, command);
}

void Processor::RunWaited(const std::string& program, const std::string& hostPath, const CommandLine& command) {
  std::optional<ReadyRedirection> redirection;
  if (command.redirection) {
    RedirectionOpening opened = OpenRedirection(*command.redirection, program);
    if (!opened.ready) {
      Fail(opened.failure);
      return;
    }
    redirection = std::move(opened.ready);
  }
  std::vector<StreamReplacement> replacements;
  if (redirection) replacements.push_back(redirection->replacement);
  // scanimage says on its error output why it could not open a scanner.
  std::optional<ErrorTap> errors;
  if (IsScanimage(program) && !(redirection && redirection->replacement.stream == STDERR_FILENO)) {
    errors.emplace(STDERR_FILENO);
    if (errors->WriteEnd() >= 0) replacements.push_back({STDERR_FILENO, errors->WriteEnd()});
  }
  out_.flush();
  err_.flush();
  const SpawnResult child = SpawnChild(hostPath, ProgramArguments(hostPath, command), replacements);
  // The program has its own copy now; ours would keep the pipe from ending.
  if (redirection) redirection->childEnd.Reset();
  if (errors) errors->CloseWriteEnd();
  if (child.error != 0) {
    if (redirection && redirection->created) RemoveIfStillEmpty(*redirection->created);
    Fail("cannot run " + program + ": " + std::strerror(child.error));
    return;
  }
  std::optional<std::string> outputFailure;
  if (redirection && redirection->pipeRead) outputFailure = CopyOutput(command.redirection->target, *redirection);
  const std::optional<int> waitStatus = WaitForChild(child.pid);
  const std::string errorOutput = errors ? errors->Finish() : "";
  if (!waitStatus) {
    Fail("cannot learn how " + program + " ended: " + std::strerror(errno));
    return;
  }
  const ProgramEnd end = DescribeEnd(program, *waitStatus);
  if (redirection && redirection->created && (end.status != 0 || outputFailure)) {
    RemoveIfStillEmpty(*redirection->created);
  }
  RecordEnd(end, outputFailure);
  // Further lines under the failure; what they hold from SANE is made
  // visible already.
  if (const auto openFailure = FindOpenFailure(errorOutput); openFailure && !end.failure.empty()) {
    for (const std::string& line : OpenFailureAdvice(*openFailure, ListDevices(hostPath, DeviceListLimit)))
      failures_.back() += "\n" + line;
  }
}

std::optional<std::string> Processor::CopyOutput(const std::string& target, ReadyRedirection& redirection) {
  if (observer_ != nullptr) observer_->OnStart(target);
  const PumpResult result = Pump(std::move(redirection.pipeRead), std::move(redirection.file), observer_);
  std::optional<std::string> seen =
      observer_ != nullptr ? observer_->OnEnd(result.written, result.error) : std::nullopt;
  if (result.error == 0) return seen;
  return "cannot write " + target + ": " + std::strerror(result.error) + "; only " + std::to_string(result.written) +
         " bytes were written";
}

void Processor::RecordEnd(const ProgramEnd& end, const std::optional<std::string>& outputFailure) {
  if (outputFailure) Fail(*outputFailure);
  // A program stopped by the closed pipe after its output could not be
  // written ended because of that failure, which is told already.
  const bool toldAlready = outputFailure && end.brokenPipe;
  if (!end.failure.empty() && !toldAlready) Record(end.failure);
  if (end.status != 0 || !outputFailure) status_ = end.status;
}

void Processor::StartDetached(const std::string& hostPath, bool isScript, const CommandLine& command) {
  std::vector<std::string> arguments;
  std::string program = hostPath;
  if (isScript) {
    // A script started on its own gets a processor of its own.
    program = SelfPath();
    const auto name = platform::ExpandFileName(platform::Os2Name(hostPath).value_or(hostPath));
    arguments = {program, "/c " + name.value_or(command.program)};
  } else {
    arguments = ProgramArguments(hostPath, command);
  }
  out_.flush();
  err_.flush();
  if (!platform::SpawnDetached(program, arguments, true)) {
    Fail("cannot start " + command.program);
    return;
  }
  status_ = 0;
}

}  // namespace cmdproc
