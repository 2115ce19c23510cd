// Start-up of the window, the Exit button and the window's closing: the
// kept entries come from the settings file and go back to it when the user
// leaves with Exit; scans that still wait when the window goes are told.
#include <QCloseEvent>

#include "text/text.h"
#include "platform/messages.h"
#include "platform/os2_names.h"
#include "settings/settings_file.h"
#include "ui/form1.h"
#include "ui/scan_queue.h"

namespace morvid {
namespace {

constexpr std::string_view BrowseHint = "Press 'Browse' Button";

// A settings file that fails is told with the desktop's note alarm and an
// information box, and the program goes on.
void TellSettingsFailure(std::optional<std::string_view> text) {
  if (!text) return;
  platform::NoteAlarm();
  (void)platform::ShowMessage(*text, platform::MessageKind::Information, platform::MessageButtons::Ok);
}

}  // namespace

void TForm1::Form1OnCreate() {
  MorvidValues& values = values_;
  TScanDetails& details = values.ScanDetails;
  // The settings live where the program was started, not where it is.
  values.ProgramFile = platform::ExpandFileName("Morvid.exe").value_or("");
  values.ProgramDir = DirectoryPart(values.ProgramFile.View());

  const SettingsOutcome read = ReadSettings(details, values.ProgramDir.View());
  TellSettingsFailure(SettingsMessage(read));
  switch (read) {
    case SettingsOutcome::Absent:
      sanePath->SetText(BrowseHint);
      ScanSpd->SetText(ScannerSpeedDefault);
      details.ScannerSpeed = ScanSpd->Text();
      ScanName->SetText("Enter Scanner Name");
      Resdpi->SetText(ResolutionDefault);
      details.Resolution = Resdpi->Text();
      PMVPath->SetText(BrowseHint);
      PMView->setEnabled(false);
      break;
    case SettingsOutcome::Loaded:
      sanePath->SetText(details.ScanimagePath.View());
      ScanSpd->SetText(details.ScannerSpeed.View());
      ScanName->SetText(details.ScannerName.View());
      Resdpi->SetText(details.Resolution.View());
      SaveAs->SetText(details.OutputDir.View());
      if (details.PMViewPath.Empty()) {
        PMVPath->SetText(BrowseHint);
        PMView->setEnabled(false);
      } else {
        PMVPath->SetText(details.PMViewPath.View());
        PMView->setEnabled(true);
        PMView->setChecked(false);
      }
      FINDSANE();
      break;
    case SettingsOutcome::NotOpened:
    case SettingsOutcome::NotRead:
      break;  // told above; the fields stay as the description has them
  }

  HSt->SetText(values.HeightStart.View());
  HEnd->SetText(values.HeightEnd.View());
  WSt->SetText(values.WidthStart.View());
  WEnd->SetText(values.WidthEnd.View());
}

void TForm1::DoExitOnClick() {
  if (SaveDetails->isChecked())
    TellSettingsFailure(SettingsMessage(WriteSettings(values_.ScanDetails, values_.ProgramDir.View())));
  close();
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Exit, the title bar, the window menu and the desktop's logout all close
  // the window through here, while it is still shown.
  scanQueue_->DropWaiting();
  platform::TForm::closeEvent(event);
}

}  // namespace morvid
