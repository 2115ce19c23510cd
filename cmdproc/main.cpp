// cmd.exe: runs a command script the way the OS/2 command processor does,
// started as "cmd.exe /c script" (end when the script ends) or "cmd.exe /k
// script" (then read commands from standard input). The argument text may
// come as one argument or split into several; it is read joined by blanks.
// Started by Morvid in a terminal window, it takes its argument text and
// title from the handover instead, and tells Morvid that it has begun,
// that it has read its script, and that the script has run, with how it
// went in the words the window shows, for Morvid to tell those who cannot
// read the window.
#include "cmdproc/line_parser.h"
#include "cmdproc/interruptions.h"
#include "cmdproc/processor.h"
#include "cmdproc/scan/scan_watch.h"
#include "core/scan_values.h"
#include "cmdproc/visible_text.h"
#include "platform/session/session_handover.h"

#include <algorithm>
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// A failure in a window that closes at once is a failure nobody sees: the
// window stays until Enter when someone is there to press it. A failure's
// further lines (what to check, the devices SANE sees) are indented below it.
void ReportFailures(const cmdproc::Processor& processor, bool windowCloses) {
  if (processor.Failures().empty()) return;
  std::cerr << "cmd.exe: the script did not run cleanly:\n";
  for (const std::string& failure : processor.Failures()) {
    std::string_view indent = "cmd.exe:   ";
    for (std::size_t start = 0; start <= failure.size();) {
      const std::size_t end = std::min(failure.find('\n', start), failure.size());
      std::cerr << indent << std::string_view(failure).substr(start, end - start) << '\n';
      indent = "cmd.exe:     ";
      start = end + 1;
    }
  }
  std::cerr.flush();
  if (!windowCloses || isatty(STDIN_FILENO) == 0) return;
  std::cout << "Press Enter to close this window." << std::flush;
  std::string ignored;
  std::getline(std::cin, ignored);
}

// How the script went, in the window's own words: the end line of its
// image when it succeeded; otherwise what to do, then the reasons it
// failed, so that what to do is the last to be cut where room is short.
std::string Outcome(const cmdproc::Processor& processor, const cmdproc::ScanWatch& scanWatch) {
  if (processor.ExitStatus() == 0) return scanWatch.ImageLine();
  std::string told;
  for (const auto* lines : {&processor.ToDo(), &processor.Reasons()})
    for (const std::string& line : *lines) told += (told.empty() ? "" : "\n") + line;
  return told;
}

std::string JoinedArguments(int argc, char** argv) {
  std::string argumentText;
  for (int index = 1; index < argc; ++index) {
    if (index > 1) argumentText += ' ';
    argumentText += argv[index];
  }
  return argumentText;
}

}  // namespace

int main(int argc, char** argv) {
  cmdproc::TakeWriteFailuresAsErrors();
  // Left ignored by whoever started us, the kernel would reap our programs
  // unseen, and how each ended could not be learnt.
  std::signal(SIGCHLD, SIG_DFL);
  std::string argumentText;
  // Held open for the whole run: Morvid learns from its end that this
  // session was ended before the script had run.
  std::optional<platform::SessionReport> report;
  if (const auto handover = platform::TakeSessionHandover()) {
    report = platform::SessionReport::Begin(*handover);
    // Morvid gave up waiting for this window and went on without it, even
    // as this began: the scan must not run a second time here.
    if (!report) {
      std::cerr << "cmd.exe: this window started too late; Morvid no longer waits for it\n";
      return 1;
    }
    if (isatty(STDOUT_FILENO) != 0) std::cout << platform::WindowTitleSequence(handover->title) << std::flush;
    argumentText = handover->argumentText;
  } else {
    argumentText = JoinedArguments(argc, argv);
  }
  const auto invocation = cmdproc::ParseInvocation(argumentText);
  if (!invocation) {
    std::cerr << "cmd.exe: start with /c or /k and a script name, not: " << cmdproc::VisibleText(argumentText)
              << '\n';
    return 1;
  }

  cmdproc::Processor processor(std::cout, std::cerr);
  // Progress is drawn only for someone watching; a log gets the end lines.
  // The scan's own knowledge; the Scanner field's capacity tells which
  // device names need an alias.
  cmdproc::ScanWatch scanWatch(std::cout, isatty(STDOUT_FILENO) != 0 ? STDOUT_FILENO : -1,
                               decltype(morvid::TScanDetails::ScannerName)::Capacity);
  processor.SetRunObserver(&scanWatch);
  // Morvid may write the next scan's script once this one is read.
  if (report) processor.SetScriptReadHook([&report] { report->ScriptRead(); });
  if (!invocation->script.empty()) processor.RunScript(invocation->script);
  // Before the window waits for anyone: the scan is over either way.
  if (report) report->Done(processor.ExitStatus(), Outcome(processor, scanWatch));
  const bool windowCloses = invocation->mode == cmdproc::Invocation::Mode::Close;
  ReportFailures(processor, windowCloses);
  if (!windowCloses && !processor.ExitRequested()) processor.Interact(std::cin);
  return processor.ExitStatus();
}
