// The three Browse buttons: where scanimage.exe is, where PMView is, and
// which file the scan goes to, each chosen in the one save dialog.
#include "text/text.h"
#include "platform/os2_files.h"
#include "ui/form1.h"

namespace morvid {

void TForm1::saneBrowseOnClick() {
  SaveDialog1->SetTitle("Path To scanimage.exe...");
  SaveDialog1->SetFilterIndex(5);
  SaveDialog1->SetFileName("*.exe");
  if (SaveDialog1->Execute()) {
    const std::string chosen = SaveDialog1->FileName();
    // Only these two spellings count; the file must then really be there.
    const bool named = Contains(chosen, "scanimage.exe") || Contains(chosen, "SCANIMAGE.EXE");
    sanePath->SetText(named && platform::FileExists(chosen) ? std::string_view(chosen) : ScanimageNotFound);
  }
  values_.ScanDetails.ScanimagePath = sanePath->Text();
  FINDSANE();
  // Another scanimage.exe may see other scanners.
  FindScanners();
}

void TForm1::BrowseOnClick() {
  SaveDialog1->SetFileName(SaveAs->Text());
  SaveDialog1->SetTitle("Save Scan As...");
  SaveDialog1->SetFilterIndex(1);
  if (!SaveDialog1->Execute()) return;
  SaveAs->SetText(SaveDialog1->FileName());
  values_.ScanDetails.OutputDir = DirectoryPart(SaveAs->Text());
}

void TForm1::PMViewBrowseOnClick() {
  SaveDialog1->SetTitle("Path to PMView.exe...");
  SaveDialog1->SetFilterIndex(5);
  SaveDialog1->SetFileName("*.exe");
  if (!SaveDialog1->Execute()) return;
  const std::string chosen = SaveDialog1->FileName();
  if (EqualsIgnoreCase(NamePart(chosen), "pmview.exe")) {
    PMVPath->SetText(chosen);
    values_.ScanDetails.PMViewPath = PMVPath->Text();
    PMView->setEnabled(true);
  } else {
    // The last accepted path stays in PMViewPath.
    PMVPath->SetText(PMViewNotFound);
    PMView->setEnabled(false);
  }
}

}  // namespace morvid
