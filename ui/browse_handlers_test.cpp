/*
 * Tests FINDSANE and the three Browse handlers of TForm1. A table of scanimage paths checks the
 * drive, directory and change-directory form that FINDSANE derives. The fixture's dialog double
 * supplies chosen or cancelled names, and each test reads back the fields and the stored values,
 * and compares recorded dialog runs whole.
 */
#include <fstream>

#include "text/text.h"
#include "platform/os2_names.h"
#include "testsupport/run_program.h"
#include "ui/form1_fixture.h"

namespace morvid {
namespace {

using testsupport::Os2;

// Every dialog run carries this filter of five pairs. The scanimage and PMView runs use index 5,
// the last pair (executables); Save Scan As uses index 1.
const std::string Filter =
    "Portable Bitmap (*.pnm)|*.pnm|Tagged Image File (*.tif)|*.tif|Bitmap (*.bmp)|*.bmp|Any File "
    "(*.*)|*.*|Executable (*.exe)|*.exe";

TEST(FindSaneTest, DriveDirectoryAndChangeDirectoryForm) {
  struct Row {
    std::string_view path, drive, directory, cdDirectory;
  };
  // The change-directory form drops the drive and the trailing backslash. A path at the drive's
  // root, such as "C:\\scanimage.exe", gives an empty one.
  const Row rows[] = {
      {"C:\\SANE\\scanimage.exe", "C:", "C:\\SANE\\", "\\SANE"},
      {"D:\\APPS\\SANE\\BIN\\scanimage.exe", "D:", "D:\\APPS\\SANE\\BIN\\", "\\APPS\\SANE\\BIN"},
      {"C:\\scanimage.exe", "C:", "C:\\", ""},
      {"C:SANE\\scanimage.exe", "C:", "C:SANE\\", "SANE"},
      {"C:scanimage.exe", "C:", "C:", ""},
      {"", "", "", ""},
      // Texts that name no drive give nothing to go to.
      {"\\SANE\\scanimage.exe", "", "", ""},
      {"scanimage.exe not found - Press \"Browse\"", "", "", ""},
      {"Press 'Browse' Button", "", "", ""},
      {"scanimage.exe", "", "", ""},
  };
  TForm1 form;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    // These stale values are set before each row, which shows that FINDSANE overwrites all three
    // and empties them when the path names no drive.
    form.Values().SaneDrive = "X:";
    form.Values().SaneDir = "X:\\OLD\\";
    form.Values().SaneCdDir = "\\OLD";
    form.Values().ScanDetails.ScanimagePath = row.path;
    form.FINDSANE();
    EXPECT_EQ(form.Values().SaneDrive.View(), row.drive);
    EXPECT_EQ(form.Values().SaneDir.View(), row.directory);
    EXPECT_EQ(form.Values().SaneCdDir.View(), row.cdDirectory);
  }
}

class BrowseTest : public Form1Test {
 protected:
  // Creates the file `relative` under the test directory and gives its
  // OS/2-style name.
  std::string MakeFile(const std::string& relative) {
    const std::filesystem::path path = Directory() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "program\n";
    // The handler receives this OS/2-style name, just as the dialog double hands it over.
    return Os2(path);
  }
};

TEST_F(BrowseTest, ScanimageIsAcceptedOnlyInTwoSpellingsAndWhenItExists) {
  struct Row {
    std::string chosen;
    bool accepted;
  };
  // The check is a case-exact substring test for two spellings. So "myscanimage.exe" passes,
  // "ScanImage.exe" fails although it exists, and MISSING is spelt right but has no file.
  const Row rows[] = {
      {MakeFile("SANE/SCANIMAGE.EXE"), true},
      {MakeFile("MIXED/ScanImage.exe"), false},
      {MakeFile("TOOLS/myscanimage.exe"), true},
      {MakeFile("LOWER/scanimage.exe"), true},
      {Os2(Directory() / "MISSING" / "scanimage.exe"), false},
      {MakeFile("OTHER/scan.exe"), false},
  };
  ShowEmpty();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.chosen);
    dialogs.Confirm(row.chosen);
    form->saneBrowseOnClick();
    // A rejected choice puts the not-found text in the field, and ScanimagePath copies the field.
    const std::string shown = row.accepted ? row.chosen : std::string("scanimage.exe not found - Press \"Browse\"");
    EXPECT_EQ(form->sanePath->Text(), shown);
    EXPECT_EQ(form->Values().ScanDetails.ScanimagePath.View(), shown);
    EXPECT_EQ(form->Values().SaneDir.View(), row.accepted ? DirectoryPart(row.chosen) : std::string_view());
    EXPECT_EQ(form->Values().SaneDrive.View(), row.accepted ? "C:" : "");
  }
  ASSERT_FALSE(dialogs.runs.empty());
  EXPECT_EQ(dialogs.runs.back(), (platform::SaveDialogRun{"Path To scanimage.exe...", "*.exe", Filter, 5, 183, 402}));
  // A rejected choice raises no message; the field text is its only report.
  EXPECT_TRUE(messages.events.empty());
}

TEST_F(BrowseTest, CancellingScanimageRereadsTheField) {
  form->sanePath->SetText("Press 'Browse' Button");
  Show();
  form->Values().SaneDrive = "C:";
  dialogs.Cancel();
  QTest::mouseClick(form->saneBrowse, Qt::LeftButton);
  EXPECT_EQ(dialogs.runs.size(), 1U);
  EXPECT_EQ(form->sanePath->Text(), "Press 'Browse' Button");
  EXPECT_EQ(form->Values().ScanDetails.ScanimagePath.View(), "Press 'Browse' Button");
  // Cancel still rereads the field and runs FINDSANE. The field names no drive, so the "C:" set
  // beforehand is cleared.
  EXPECT_EQ(form->Values().SaneDrive.View(), "");
}

// The PMView path is accepted by its name part alone, in any letter case, and no file is created
// for it.
TEST_F(BrowseTest, PMViewIsAcceptedByItsNameInAnyCaseWithoutLookingForIt) {
  ShowEmpty();
  form->PMView->setChecked(true);
  for (const char* chosen : {"D:\\PMVIEW\\PMVIEW.EXE", "D:\\PMVIEW\\PMView.exe"}) {
    SCOPED_TRACE(chosen);
    form->PMView->setEnabled(false);
    dialogs.Confirm(chosen);
    QTest::mouseClick(form->PMViewBrowse, Qt::LeftButton);
    EXPECT_EQ(form->PMVPath->Text(), chosen);
    EXPECT_EQ(form->Values().ScanDetails.PMViewPath.View(), chosen);
    EXPECT_TRUE(form->PMView->isEnabled());
  }
  dialogs.Confirm("D:\\PMVIEW\\pmview2.exe");
  QTest::mouseClick(form->PMViewBrowse, Qt::LeftButton);
  EXPECT_EQ(form->PMVPath->Text(), "PMView not found - Press \"Browse\"");
  // A rejected name shows the not-found text but leaves PMViewPath at the last accepted path. The
  // box stays checked though disabled.
  EXPECT_EQ(form->Values().ScanDetails.PMViewPath.View(), "D:\\PMVIEW\\PMView.exe");
  EXPECT_FALSE(form->PMView->isEnabled());
  EXPECT_TRUE(form->PMView->isChecked());

  dialogs.Cancel();
  QTest::mouseClick(form->PMViewBrowse, Qt::LeftButton);
  EXPECT_EQ(form->PMVPath->Text(), "PMView not found - Press \"Browse\"");
  EXPECT_FALSE(form->PMView->isEnabled());
  // There are four runs: two accepted, one rejected, one cancelled. Cancel returns before changing
  // anything.
  EXPECT_EQ(dialogs.runs.size(), 4U);
  EXPECT_EQ(dialogs.runs.back(), (platform::SaveDialogRun{"Path to PMView.exe...", "*.exe", Filter, 5, 183, 402}));
}

TEST_F(BrowseTest, TheOutputFileStartsFromTheFieldAndSetsItsDirectory) {
  ShowEmpty();
  form->SaveAs->SetText("C:\\SCANS\\");
  dialogs.Confirm("C:\\SCANS\\page1.pnm");
  QTest::mouseClick(form->Browse, Qt::LeftButton);
  EXPECT_EQ(form->SaveAs->Text(), "C:\\SCANS\\page1.pnm");
  EXPECT_EQ(form->Values().ScanDetails.OutputDir.View(), "C:\\SCANS\\");
  // The dialog starts from the field's text, here only a directory.
  EXPECT_EQ(dialogs.runs.back(), (platform::SaveDialogRun{"Save Scan As...", "C:\\SCANS\\", Filter, 1, 183, 402}));

  dialogs.Cancel();
  QTest::mouseClick(form->Browse, Qt::LeftButton);
  // After Cancel, the run started from the previous pick, and both the field and OutputDir keep
  // it.
  EXPECT_EQ(dialogs.runs.back().FileName, "C:\\SCANS\\page1.pnm");
  EXPECT_EQ(form->SaveAs->Text(), "C:\\SCANS\\page1.pnm");
  EXPECT_EQ(form->Values().ScanDetails.OutputDir.View(), "C:\\SCANS\\");
}

}  // namespace
}  // namespace morvid
