// The Scan button: check the entries, ask before a file is overwritten,
// then have the scan script written and the command processor started on
// it, in turn with scans that are still waiting (scan_queue.h).
#include <QApplication>
#include <QPointer>
#include <optional>
#include <string>

#include "core/device_words.h"
#include "core/scan_command.h"
#include "core/scan_script.h"
#include "core/script_entry_checks.h"
#include "text/text.h"
#include "platform/messages.h"
#include "platform/os2_files.h"
#include "platform/os2_names.h"
#include "settings/settings_file.h"
#include "ui/device_questions.h"
#include "ui/form1.h"
#include "ui/scan_queue.h"

namespace morvid {
namespace {

constexpr std::string_view SizeProblem = "Scan Size details missing or incorrect End value(s)";
constexpr std::string_view TooLongProblem =
    "Scan details too long - shorten the file name or the path to scanimage.exe";

void ShowError(std::string_view text) {
  platform::ShowMessage(text, platform::MessageKind::Error, platform::MessageButtons::Ok);
}

// The first entry check that fails, or nothing. A scan-area text that is no
// whole number throws, heights read before widths.
std::optional<std::string_view> EntryProblem(const MorvidValues& values, std::string_view output) {
  const TScanDetails& details = values.ScanDetails;
  if (NamePart(output).empty()) return "Select or Enter filename to save scan to";
  if (details.ScannerName.Empty()) return "Enter Scanner name";
  // A path without a drive is a hint or a refusal, never scanimage.exe.
  if (!platform::HasDrive(details.ScanimagePath.View())) return "Enter path to scanimage.exe";
  if (details.Resolution.Empty() || details.Resolution.View() == "0") return "Enter scan Resolution";
  if (values.WidthStart.Empty() || values.HeightStart.Empty() || values.WidthEnd.Empty() ||
      values.HeightEnd.Empty())
    return SizeProblem;
  if (TextToInteger(values.HeightEnd.View()) <= TextToInteger(values.HeightStart.View())) return SizeProblem;
  if (TextToInteger(values.WidthEnd.View()) <= TextToInteger(values.WidthStart.View())) return SizeProblem;
  return std::nullopt;
}

// The script changes to the directory of scanimage.exe before it scans, so
// a name without drive and root would land there; it is made whole against
// where the user is, which is also where the overwrite question looks.
std::string OutputFileName(const std::string& typed) {
  const bool whole = platform::HasDrive(typed) && typed.size() > 2 && typed[2] == '\\';
  if (whole || !platform::DriveReady(typed)) return typed;
  return platform::ExpandFileName(typed).value_or(typed);
}

// The processor drops the blanks that end the redirection's target, as the
// file system drops them from names; the name asked about must be the name
// written.
std::string WithoutTrailingBlanks(std::string text) {
  while (text.ends_with(' ')) text.pop_back();
  return text;
}

void ShowNotice(std::string_view text) {
  platform::ShowMessage(text, platform::MessageKind::Information, platform::MessageButtons::Ok);
}

// A scan saved over the settings record or the script would lose the
// entries at the next start, or the scan's own script.
std::optional<std::string> OwnFileProblem(std::string_view output, std::string_view settings,
                                          std::string_view script) {
  if (platform::SameFile(output, settings))
    return JoinCut({"File: ", output, " holds Morvid's settings - save scan under another name"});
  if (platform::SameFile(output, script))
    return JoinCut({"File: ", output, " is Morvid's scan script - save scan under another name"});
  return std::nullopt;
}

// Only Yes replaces the file: Escape or the box's close button leave it,
// as a user who declines to answer has not agreed to lose it.
bool OverwriteRefused(std::string_view output) {
  if (!platform::FileExists(output)) return false;
  const std::string question = JoinCut({"File: ", output, " already exists. Overwrite File: ", output, "?"});
  return platform::ShowMessage(question, platform::MessageKind::Confirmation, platform::MessageButtons::YesNo) !=
         platform::MessageResult::Yes;
}

}  // namespace

void TForm1::AwaitScannerAnswer(const ScannerDevice& device) {
  // Scan is not pressed again meanwhile; the rest of the window goes on.
  // A disabled button hands its focus on to the next one, Exit, where the
  // key that would press Scan again would end the program: the window
  // holds the keys meanwhile, and Scan gets them back.
  const bool focused = DoScan->hasFocus();
  if (focused) setFocus(Qt::OtherFocusReason);
  DoScan->setEnabled(false);
  QApplication::setOverrideCursor(Qt::BusyCursor);
  deviceQuestions_->Await(device);
  QApplication::restoreOverrideCursor();
  DoScan->setEnabled(true);
  // Unless the user has moved on to another control meanwhile.
  if (focused && QApplication::focusWidget() == this) DoScan->setFocus(Qt::OtherFocusReason);
}

std::optional<DeviceChoice> TForm1::ScannerChoice(const ScannerDevice& device) const {
  const std::optional<DeviceOptions> offered = deviceQuestions_->Offered(device);
  if (!offered) return std::nullopt;
  const MorvidValues& values = values_;
  return ChooseDeviceWords(*offered, {.ScannerName = device.name,
                                      .modeIndex = ModeGroup->ItemIndex(),
                                      .ScannerSpeed = values.ScanDetails.ScannerSpeed.View(),
                                      .Resolution = values.ScanDetails.Resolution.View(),
                                      .WidthStart = TextToInteger(values.WidthStart.View()),
                                      .HeightStart = TextToInteger(values.HeightStart.View()),
                                      .WidthEnd = TextToInteger(values.WidthEnd.View()),
                                      .HeightEnd = TextToInteger(values.HeightEnd.View())});
}

void TForm1::TellNotesOnce(const std::vector<std::string>& notes) {
  // A note is news once: the same device and entries give the same notes,
  // which the user has read, and a row of boxes to be answered with Return
  // would run into the overwrite question behind them.
  const MorvidValues& values = values_;
  const std::string entries =
      Join({values.ScanDetails.ScannerName.View(), "\x1f", IntegerToText(ModeGroup->ItemIndex()), "\x1f",
            values.ScanDetails.ScannerSpeed.View(), "\x1f", values.ScanDetails.Resolution.View(), "\x1f",
            values.WidthStart.View(), "\x1f", values.HeightStart.View(), "\x1f", values.WidthEnd.View(), "\x1f",
            values.HeightEnd.View(), "\x1f"});
  std::string news;
  for (const std::string& note : notes)
    if (toldNotes_.insert(entries + note).second) news.append(news.empty() ? "" : "\n").append(note);
  if (!news.empty()) ShowNotice(news);
}

void TForm1::DoScanOnClick() {
  MorvidValues& values = values_;
  const std::string typed = WithoutTrailingBlanks(SaveAs->Text());
  if (const auto problem = EntryProblem(values, typed)) return ShowError(*problem);

  const std::string output = OutputFileName(typed);
  // A box that a rejected viewer left checked has no viewer behind it.
  const bool viewer = PMView->isChecked() && PMView->isEnabled();
  const bool closeWindow = CloseWin->isChecked();
  const TScanDetails& details = values.ScanDetails;
  const std::string viewerProgram = PMVPath->Text();
  if (const auto problem = ScriptEntryProblem({.typedScannerName = ScanName->Text(),
                                               .ScannerName = details.ScannerName.View(),
                                               .ScannerSpeed = details.ScannerSpeed.View(),
                                               .SaneDrive = values.SaneDrive.View(),
                                               .SaneDir = values.SaneDir.View(),
                                               .SaneCdDir = values.SaneCdDir.View(),
                                               .Resolution = details.Resolution.View(),
                                               .outputFile = output,
                                               .viewer = viewer,
                                               .viewerProgram = viewerProgram}))
    return ShowError(*problem);
  if (const auto problem = ImageFormatProblem(output, ModeGroup->ItemIndex())) return ShowError(*problem);
  const std::optional<ScannerDevice> scanner = ScannerToAsk();
  if (scanner && !deviceQuestions_->Answered(*scanner)) {
    AwaitScannerAnswer(*scanner);
    // The entries may have changed while the window waited: all is checked again.
    return DoScanOnClick();
  }
  // A device that could not be asked gets the window's own words.
  const std::optional<DeviceChoice> device = scanner ? ScannerChoice(*scanner) : std::nullopt;
  if (device && device->refusal) return ShowError(*device->refusal);
  const ScanCommandText command =
      BuildScanCommand(details.ScannerName.View(), details.ScannerSpeed.View(), details.Resolution.View(),
                       values.WidthStart.View(), values.HeightStart.View(), values.WidthEnd.View(),
                       values.HeightEnd.View(), ModeGroup->ItemIndex(), output, values.ScanMode,
                       device ? device->words : DeviceWords{});
  const ScanScript script = ComposeScanScript(values.SaneDrive.View(), values.SaneCdDir.View(),
                                              values.SaneDir.View(), command.text, viewer, viewerProgram, output);
  // A cut line would scan into another file than the one asked for.
  if (command.tooLong || script.tooLong)
    return ShowError(TooLongProblem);
  if (const auto problem = OwnFileProblem(output, SettingsFileName(values.ProgramDir.View()), script.path))
    return ShowError(*problem);

  if (device) TellNotesOnce(device->notices);
  if (OverwriteRefused(output)) return;

  // A scan that failed may have met a device that changed since it was
  // asked (another one plugged in under the name, a server reconfigured).
  const QPointer<DeviceQuestions> questions = deviceQuestions_;
  auto forgetOnFailure = [questions, name = std::string(details.ScannerName.View())](bool succeeded) {
    if (!succeeded && questions) questions->Forget(name);
  };
  // Written and started at once when no earlier session has yet to read a
  // script in that folder; otherwise once it has, the window going on.
  scanQueue_->Add({script, std::string(values.SaneDir.View()), closeWindow, output, forgetOnFailure});
}

}  // namespace morvid
