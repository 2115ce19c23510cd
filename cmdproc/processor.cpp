#include "cmdproc/processor.h"

#include "cmdproc/builtins.h"
#include "cmdproc/child_process.h"
#include "cmdproc/error_tap.h"
#include "cmdproc/interruptions.h"
#include "cmdproc/program_end.h"
#include "cmdproc/script_file.h"
#include "cmdproc/visible_text.h"
#include "platform/os2_names.h"
#include "platform/process.h"
#include "platform/session/detached_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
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

// A line that does something: not blank, its CR aside.
bool IsWorkLine(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return !TrimBlanks(line).empty();
}

}  // namespace

void Processor::Fail(std::string_view message) {
  Record(message);
  err_ << "cmd.exe: " << failures_.back() << std::endl;
  status_ = 1;
}

void Processor::Record(std::string_view failure) {
  RecordConsequence(failure);
  // Recorded on one line: the lines under a failure come later.
  reasons_.push_back(failures_.back());
}

void Processor::RecordConsequence(std::string_view failure) { failures_.push_back(VisibleText(failure)); }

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
  for (std::size_t index = 0; index < lines.lines.size(); ++index) {
    if (exitRequested_ || scriptsStopped_) break;
    EchoScriptLine(lines.lines[index]);
    const std::size_t failuresBefore = failures_.size();
    RunLine(lines.lines[index]);
    if (failures_.size() == failuresBefore || scriptsStopped_) continue;
    // What follows a failed line relies on it: the viewer on the image, the
    // scan on the directory. It all stops, scripts that called this one too.
    scriptsStopped_ = true;
    const bool moreToRun = std::any_of(lines.lines.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                                       lines.lines.end(), IsWorkLine);
    if (!moreToRun) continue;
    RecordConsequence("no line of " + name + " after the failed one was run");
    err_ << "cmd.exe: " << failures_.back() << std::endl;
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

namespace {

std::uint64_t FileSize(int file) noexcept {
  struct stat status {};
  return fstat(file, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

// What the name holds after a ">" whose new file was not kept.
std::string KeptLine(const std::string& target, bool hadOldFile) {
  return hadOldFile ? target + " keeps what it held before; the new file was removed"
                    : target + " was not made; the new file was removed";
}

}  // namespace

struct Processor::WaitedRun {
  const std::string& program;
  const std::string& hostPath;
  std::vector<std::string> arguments;
  std::vector<StreamReplacement> replacements{};
  ReplacedFile* output = nullptr;    // a ">" target's new file
  std::optional<ErrorTap> errors{};  // its error output, when the observer reads it
  // Taken before the program starts: a Ctrl+C at once is the program's too.
  InterruptionGuard interruptions{};
  int waitStatus = 0;
  std::string errorOutput{};
};

void Processor::RunWaited(const std::string& program, const std::string& hostPath, const CommandLine& command) {
  std::optional<ReadyRedirection> redirection;
  if (command.redirection) {
    RedirectionOpening opened = OpenRedirection(*command.redirection, program);
    if (!opened.ready) {
      Fail(opened.failure);
      return;
    }
    redirection.emplace(std::move(*opened.ready));
  }
  WaitedRun run{program, hostPath, ProgramArguments(hostPath, command)};
  if (redirection) run.replacements.push_back(redirection->replacement);
  run.output = redirection && redirection->output ? &*redirection->output : nullptr;
  const std::string_view target = run.output != nullptr ? std::string_view(command.redirection->target) : "";
  const bool errorsWanted = observer_ != nullptr && observer_->OnStart({program, hostPath, target, run.arguments});
  if (errorsWanted && !(redirection && redirection->replacement.stream == STDERR_FILENO)) {
    run.errors.emplace(STDERR_FILENO);
    if (run.errors->WriteEnd() >= 0) run.replacements.push_back({STDERR_FILENO, run.errors->WriteEnd()});
  }
  if (!StartAndWait(run)) return;
  Judge(run);
  if (run.output != nullptr) {
    const std::string movedTo = KeepOrDiscard(*run.output, command.redirection->target, status_ == 0);
    // Its line tells of an image that is there, so it comes only now.
    if (observer_ != nullptr) observer_->OnKept(status_ == 0, movedTo);
  }
  run.interruptions.EndIfAsked();
}

bool Processor::StartAndWait(WaitedRun& run) {
  ReplacedFile* const output = run.output;
  out_.flush();
  err_.flush();
  const SpawnResult child = SpawnChild(run.hostPath, run.arguments, run.replacements);
  if (run.errors) run.errors->CloseWriteEnd();
  if (child.error != 0) {
    if (observer_ != nullptr) (void)observer_->OnEnd({127, "", output != nullptr ? output->Descriptor() : -1, 0});
    if (output != nullptr) output->Discard();
    Fail("cannot run " + run.program + ": " + std::strerror(child.error));
    return false;
  }
  // The program leads its own group: the group's id is its pid.
  const std::optional<int> waitStatus = WaitForChild(child.pid, [&] {
    run.interruptions.PassOn(child.pid);
    if (output == nullptr) return;
    const std::uint64_t size = FileSize(output->Descriptor());
    output->StartFlush(size);
    if (observer_ != nullptr) observer_->OnProgress(output->Descriptor(), size);
  });
  const int waitError = errno;
  run.interruptions.EndLeftovers(child.pid);
  if (run.errors) run.errorOutput = run.errors->Finish(ErrorTap::Linger);
  if (!waitStatus) {
    if (output != nullptr) output->Discard();
    Fail("cannot learn how " + run.program + " ended: " + std::strerror(waitError));
    return false;
  }
  run.waitStatus = *waitStatus;
  return true;
}

void Processor::Judge(const WaitedRun& run) {
  const ProgramEnd end = DescribeEnd(run.program, run.waitStatus);
  const InterruptionGuard& interruptions = run.interruptions;
  const bool stopped = interruptions.Interrupted() || interruptions.EndRequested() != 0;
  RunVerdict verdict;
  if (observer_ != nullptr) {
    const int file = run.output != nullptr ? run.output->Descriptor() : -1;
    // An interrupted program's output is not judged: it is not kept.
    verdict = observer_->OnEnd(
        {stopped && end.status == 0 ? 1 : end.status, run.errorOutput, file, file >= 0 ? FileSize(file) : 0});
  }
  if (!end.failure.empty()) {
    Record(end.failure + (verdict.meaning.empty() ? "" : " (" + verdict.meaning + ")"));
    for (const std::string& line : verdict.advice) failures_.back() += "\n" + line;
    if (!verdict.toDo.empty()) toDo_.push_back(VisibleText(verdict.toDo));
  }
  if (interruptions.Interrupted()) Record(run.program + " was cancelled from the keyboard");
  if (interruptions.EndRequested() != 0) Record(run.program + " was ended: the session was asked to end");
  if (verdict.cut) Record(*verdict.cut);
  status_ = end.status != 0 ? end.status : (stopped || verdict.cut) ? 1 : 0;
}

std::string Processor::KeepOrDiscard(ReplacedFile& output, const std::string& target, bool whole) {
  const bool hadOldFile = output.HadOldFile();
  if (!whole) {
    output.Discard();
    RecordConsequence(KeptLine(target, hadOldFile));
    return {};
  }
  const ReplacedFile::Committed done = output.Commit();
  if (done.error != 0) {
    std::string told = "cannot write " + target + ": " + done.failure;
    if (!done.nameChanged)
      told += "; " + (done.keptAs.empty() ? KeptLine(target, hadOldFile) : target + " keeps what it held before");
    Fail(told);
    return {};
  }
  // The image is there: what it lacks is told, but fails nothing.
  for (const std::string& note : done.notes) {
    err_ << "cmd.exe: " << VisibleText(target + (hadOldFile ? " is replaced, but " : " is made, but ") + note)
         << std::endl;
  }
  return done.where.empty() ? std::string() : platform::Os2Name(done.where).value_or(done.where);
}

void Processor::StartDetached(const std::string& hostPath, bool isScript, const CommandLine& command) {
  std::vector<std::string> arguments;
  std::string program = hostPath;
  if (isScript) {
    // A script started on its own gets a processor of its own.
    program = platform::OwnExecutable();
    const auto name = platform::ExpandFileName(platform::Os2Name(hostPath).value_or(hostPath));
    arguments = {program, "/c " + name.value_or(command.program)};
  } else {
    arguments = ProgramArguments(hostPath, command);
  }
  out_.flush();
  err_.flush();
  if (const platform::DetachedStart started = platform::SpawnDetached(program, arguments, true); !started.process) {
    Fail("cannot start " + command.program + ": " + std::strerror(started.error));
    return;
  }
  status_ = 0;
}

}  // namespace cmdproc
