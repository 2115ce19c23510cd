#include "ui/scan_end_text.h"

#include <sys/wait.h>

#include "platform/messages.h"
#include "platform/process.h"

namespace morvid {
namespace {

// What the output file's name holds now, in the words boxes and
// notifications share.
std::string OutputText(platform::OutputNow now) {
  switch (now) {
    case platform::OutputNow::NoFile: return "No file saved";
    case platform::OutputNow::Untouched: return "Old file kept as it was";
    case platform::OutputNow::Changed: break;
  }
  return "File under that name may be incomplete";
}

// On success the session's own words on the result (its image's end
// line), else the output file; on failure the output file with what its
// name holds now first, where a server that shows few lines still shows
// it, then the session's words on what to do and why.
platform::Notification EndNotification(const platform::SessionRequest& request, int status,
                                       const platform::SessionEnd& end) {
  if (status == 0) return {"Scan done", end.outcome.empty() ? request.outputFile : end.outcome};
  const std::string why =
      end.outcome.empty() ? request.program + " " + platform::EndedText(W_EXITCODE(status, 0)) : end.outcome;
  if (request.outputFile.empty()) return {"Scan failed", why};
  return {"Scan failed", "File: " + request.outputFile + " - " + OutputText(end.output) + "\n" + why};
}

// The output file, that the scan did not complete and why, and what the
// name holds now.
std::string UnfinishedText(const platform::SessionRequest& request, const platform::SessionEnd& end) {
  const std::string why = end.windowless ? request.program + " " + platform::EndedText(end.programEnd)
                                         : "its window was closed";
  std::string text =
      request.outputFile.empty()
          ? request.program + request.argumentText + " - script did not complete, " + why
          : "File: " + request.outputFile + " - scan did not complete, " + why + ". " + OutputText(end.output);
  if (end.windowless && !end.lastLines.empty()) text += ":\n" + end.lastLines;
  return text;
}

}  // namespace

ScanEndText ScanEndWords(const platform::SessionRequest& request, const platform::SessionEnd& end) {
  if (!end.scriptStatus) return {std::nullopt, UnfinishedText(request, end)};
  ScanEndText text{EndNotification(request, *end.scriptStatus, end), std::nullopt};
  if (end.windowless && end.programEnd != 0)
    text.box = request.program + request.argumentText + " " + platform::EndedText(end.programEnd) +
               ":\n" + end.lastLines;
  return text;
}

void TellScanEnd(const platform::SessionRequest& request, const platform::SessionEnd& end) {
  const ScanEndText text = ScanEndWords(request, end);
  if (text.notification) platform::Notify(*text.notification);
  if (text.box) platform::ShowMessage(*text.box, platform::MessageKind::Error, platform::MessageButtons::Ok);
}

std::string NotBegunWords(const platform::SessionRequest& request, const platform::SessionNotBegun& notBegun) {
  std::string text = request.program + " could not be started in a terminal window. Tried:";
  for (const platform::TerminalTried& terminal : notBegun.tried) {
    text += "\n" + terminal.terminal + ": " + terminal.why;
    if (terminal.lastWords.empty()) continue;
    text += "\n  ";
    for (const char character : terminal.lastWords)
      text += character == '\n' ? std::string("\n  ") : std::string(1, character);
  }
  if (!notBegun.othersNotTried.empty()) text += "\nThe others were not tried: " + notBegun.othersNotTried;
  return text;
}

void TellScanNotBegun(const platform::SessionRequest& request, const platform::SessionNotBegun& notBegun) {
  platform::ShowMessage(NotBegunWords(request, notBegun), platform::MessageKind::Error, platform::MessageButtons::Ok);
}

}  // namespace morvid
