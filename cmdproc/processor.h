// The command processor: runs script lines and typed lines one at a time,
// keeping the state that lines share (status, failures, whether to stop).
// The current directory and the environment are the process's own, so
// that the programs it starts inherit them.
#pragma once

#include "cmdproc/line_parser.h"
#include "cmdproc/run_observer.h"
#include "cmdproc/program_end.h"
#include "cmdproc/programs.h"
#include "cmdproc/redirection.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cmdproc {

class Processor {
 public:
  // `out` takes what the built-in commands print, `err` their error lines.
  Processor(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  // Runs one line; errors are printed and recorded, never thrown.
  void RunLine(std::string_view line);
  // Runs each line of the script with the OS/2-style name `os2Name`, lines
  // ended by CR LF or LF, until its end or EXIT. A script that is no file,
  // is empty or holds a CR that ends no line is a failure, and none of it
  // runs. Scripts calling scripts stop, all of them, with a failure when
  // they nest too deeply or make too many calls.
  void RunScript(std::string_view os2Name);
  // Reads lines from `in` under a prompt showing the current directory,
  // until EXIT or the end of input.
  void Interact(std::istream& in);

  // Runs a program call and waits for it, or starts it on its own when
  // `detached`.
  void RunCommand(const CommandLine& command, bool detached);

  // Tells `observer` of every program run and waited for from now on
  // (nullptr: none). The observer must outlive its use here.
  void SetRunObserver(RunObserver* observer) noexcept { observer_ = observer; }

  // Prints "cmd.exe: <message>" on the error stream, records it as a
  // failure and makes the status 1. Control characters in the message
  // (from a script, a name) are shown, not sent (visible_text.h).
  void Fail(std::string_view message);
  void Succeed() noexcept { status_ = 0; }
  void RequestExit() noexcept { exitRequested_ = true; }
  [[nodiscard]] std::ostream& Out() noexcept { return out_; }

  // Called once, when the first script run has been read whole (or could
  // not be read): from then on the file may change without changing what
  // runs.
  void SetScriptReadHook(std::function<void()> hook) { scriptRead_ = std::move(hook); }

  // Forgets the programs found along PATH, which has changed.
  void ForgetFoundPrograms() noexcept { programs_.Forget(); }

  // The status of the last command.
  [[nodiscard]] int LastStatus() const noexcept { return status_; }
  // The processor's own: the last command's status, or 1 when it
  // succeeded after an earlier one failed.
  [[nodiscard]] int ExitStatus() const noexcept;
  [[nodiscard]] bool ExitRequested() const noexcept { return exitRequested_; }
  // One line per failed command: errors of our own, and programs that
  // were not found or ended with a status other than 0.
  [[nodiscard]] const std::vector<std::string>& Failures() const noexcept { return failures_; }
  // Of those, the first line of each that says why, leaving out the ones
  // that followed from others (a name keeping what it held, lines not run).
  [[nodiscard]] const std::vector<std::string>& Reasons() const noexcept { return reasons_; }
  // What to do about them, a sentence for each failure that knows one.
  [[nodiscard]] const std::vector<std::string>& ToDo() const noexcept { return toDo_; }

 private:
  void RunScriptFile(const std::string& hostPath, std::string_view os2Name);
  // Shows a script line before it runs, under the prompt, as a command
  // processor does, so that the user sees what is run.
  void EchoScriptLine(std::string_view line);
  // One program run and waited for: what it is given, what watches it and
  // how it ended (processor.cpp).
  struct WaitedRun;
  void RunWaited(const std::string& program, const std::string& hostPath, const CommandLine& command);
  // Starts the program and waits for it, passing signals on and telling the
  // observer how its file grows; false, with the failure told, when it could
  // not start or its end could not be learnt.
  bool StartAndWait(WaitedRun& run);
  // Records how the program went, with what the observer makes of it, and
  // sets the status.
  void Judge(const WaitedRun& run);
  // Gives `target` the program's output when it is `whole`, and tells
  // what the name holds when it is not. Returns where the output is, as an
  // OS/2 name, when its folder was moved meanwhile; else nothing.
  [[nodiscard]] std::string KeepOrDiscard(ReplacedFile& output, const std::string& target, bool whole);
  void Record(std::string_view failure);
  // A failure that follows from one recorded before: listed, but no reason.
  void RecordConsequence(std::string_view failure);
  void StartDetached(const std::string& hostPath, bool isScript, const CommandLine& command);

  std::ostream& out_;
  std::ostream& err_;
  int status_ = 0;
  bool exitRequested_ = false;
  int scriptDepth_ = 0;
  int scriptCalls_ = 0;      // since the outermost script began
  bool scriptsStopped_ = false;
  ProgramFinder programs_;
  std::vector<std::string> failures_;
  std::vector<std::string> reasons_;
  std::vector<std::string> toDo_;
  RunObserver* observer_ = nullptr;
  std::function<void()> scriptRead_;
};

}  // namespace cmdproc
