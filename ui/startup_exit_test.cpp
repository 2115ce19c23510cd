/*
 * Tests of the window's start and end: a first start without a settings file, starts from a record
 * written with WriteSettings, an empty record, Exit with and without saving, other closes, and
 * closing while scans wait. Restart makes a new TForm1 in the same directory, so the record one
 * form writes is the one the next form reads. Messages land in the fixture's scripted list and are
 * compared event by event, alarm included.
 */
#include <fstream>

#include "platform/folder_lock.h"
#include "platform/os2_names.h"
#include "settings/settings_file.h"
#include "ui/form1_fixture.h"
#include "ui/scan_fixture.h"

namespace morvid {
namespace {

namespace fs = std::filesystem;

using platform::MessageButtons;
using platform::MessageKind;

constexpr std::string_view Hint = "Press 'Browse' Button";

class StartupExitTest : public Form1Test {
 protected:
  // Starts the program again, as a user would, in the same directory.
  void Restart() {
    form = std::make_unique<TForm1>();
    Show();
  }

  // The directory's OS/2 name with a trailing backslash, the form in which WriteSettings and
  // ReadSettings take the program folder.
  [[nodiscard]] std::string Here() const { return platform::Os2Name(Directory().string()).value() + "\\"; }
  [[nodiscard]] fs::path SettingsFile() const { return Directory() / "Settings.Mvd"; }

  void SaveSettings(std::string_view PMViewPath) {
    TScanDetails details;
    details.ScannerName = "test:0";
    details.ScannerSpeed = "2";
    details.ScanimagePath = "C:\\SANE\\BIN\\scanimage.exe";
    details.Resolution = "150";
    details.OutputDir = "C:\\SCANS\\";
    details.PMViewPath = PMViewPath;
    // An ASSERT in a void helper only returns from the helper, so the calling test goes on after a
    // failed write.
    ASSERT_EQ(WriteSettings(details, Here()).failed, platform::FileStartWrite::Failed::Nothing);
  }

  // The scan area is not part of the record, so every start, whatever the settings, shows these
  // values from values_.
  void ExpectScanArea() const {
    EXPECT_EQ(form->WSt->Text(), "0");
    EXPECT_EQ(form->WEnd->Text(), "215");
    EXPECT_EQ(form->HSt->Text(), "0");
    EXPECT_EQ(form->HEnd->Text(), "296");
  }
};

TEST_F(StartupExitTest, FirstStartShowsPromptsAndDefaults) {
  EXPECT_TRUE(messages.events.empty());
  EXPECT_EQ(form->Values().ProgramDir.View(), Here());
  EXPECT_EQ(form->sanePath->Text(), Hint);
  EXPECT_EQ(form->PMVPath->Text(), Hint);
  EXPECT_EQ(form->ScanSpd->Text(), "0");
  EXPECT_EQ(form->ScanName->Text(), "Enter Scanner Name");
  EXPECT_EQ(form->Resdpi->Text(), "300");
  EXPECT_EQ(form->SaveAs->Text(), "");
  EXPECT_FALSE(form->PMView->isEnabled());
  ExpectScanArea();

  const TScanDetails& details = form->Values().ScanDetails;
  // "Enter Scanner Name" is only in the field; details.ScannerName stays empty, which is why the
  // Scan below is refused with "Enter Scanner name".
  EXPECT_TRUE(details.ScannerName.Empty());  // the prompt is no name
  EXPECT_EQ(details.ScannerSpeed.View(), "0");
  EXPECT_EQ(details.Resolution.View(), "300");
  EXPECT_TRUE(form->Values().SaneDir.Empty());

  Show();
  form->SaveAs->SetText("C:\\SCANS\\page.pnm");
  form->DoScan->click();
  ASSERT_EQ(messages.events.size(), 1u);
  EXPECT_EQ(messages.events[0].text, "Enter Scanner name");
}

TEST_F(StartupExitTest, SettingsFillTheFieldsAndFindScanimage) {
  SaveSettings("D:\\PMVIEW\\PMVIEW.EXE");
  Restart();
  EXPECT_TRUE(messages.events.empty());
  EXPECT_EQ(form->sanePath->Text(), "C:\\SANE\\BIN\\scanimage.exe");
  EXPECT_EQ(form->ScanSpd->Text(), "2");
  EXPECT_EQ(form->ScanName->Text(), "test:0");
  EXPECT_EQ(form->Resdpi->Text(), "150");
  EXPECT_EQ(form->SaveAs->Text(), "C:\\SCANS\\");
  EXPECT_EQ(form->PMVPath->Text(), "D:\\PMVIEW\\PMVIEW.EXE");
  EXPECT_TRUE(form->PMView->isEnabled());
  EXPECT_FALSE(form->PMView->isChecked());
  // FINDSANE runs only when settings loaded and splits ScanimagePath: "C:\SANE\BIN\scanimage.exe"
  // gives drive "C:", folder "C:\SANE\BIN\" and, without drive or trailing backslash, "\SANE\BIN".
  EXPECT_EQ(form->Values().SaneDrive.View(), "C:");
  EXPECT_EQ(form->Values().SaneDir.View(), "C:\\SANE\\BIN\\");
  EXPECT_EQ(form->Values().SaneCdDir.View(), "\\SANE\\BIN");
  ExpectScanArea();
}

TEST_F(StartupExitTest, SettingsWithoutViewerDisableItsBox) {
  SaveSettings("");
  Restart();
  EXPECT_EQ(form->PMVPath->Text(), Hint);
  EXPECT_FALSE(form->PMView->isEnabled());
  EXPECT_EQ(form->ScanName->Text(), "test:0");
}

TEST_F(StartupExitTest, EmptySettingsFileIsToldOnceAndFillsNothing) {
  // A zero-byte file opens but holds no record, so the start reports it as not read. The switch
  // then leaves every field as the form description has it: all empty, PMView still enabled.
  std::ofstream(SettingsFile()).close();
  // Only the messages of the start that follows are compared.
  messages.events.clear();
  Restart();
  const std::vector<testsupport::ScriptedMessages::Event> told = {
      {"<alarm>", MessageKind::Information, MessageButtons::Ok},
      {"File: SETTINGS.Mvd could not be Read", MessageKind::Information, MessageButtons::Ok},
  };
  EXPECT_EQ(messages.events, told);
  for (const platform::TEdit* field : {form->sanePath, form->ScanSpd, form->ScanName, form->Resdpi, form->SaveAs,
                                       form->PMVPath})
    EXPECT_EQ(field->Text(), "") << field->objectName().toStdString();
  EXPECT_TRUE(form->PMView->isEnabled());
  EXPECT_FALSE(form->PMView->isChecked());
  EXPECT_TRUE(form->Values().ScanDetails.ScannerSpeed.Empty());
  ExpectScanArea();
}

// The first Exit, with the box unchecked, writes nothing. The second never touches the box, so a
// fresh form has it checked; its "300" is the default that a start without settings put into
// details.
TEST_F(StartupExitTest, ExitSavesOnlyWhenAskedTo) {
  Show();
  form->ScanName->SetText("my-scanner");
  form->SaveDetails->setChecked(false);
  form->DoExit->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(fs::exists(SettingsFile()));

  Restart();
  form->ScanName->SetText("my-scanner");
  form->DoExit->click();
  EXPECT_FALSE(form->isVisible());
  TScanDetails saved;
  ASSERT_EQ(ReadSettings(saved, Here()), SettingsOutcome::Loaded);
  EXPECT_EQ(saved.ScannerName.View(), "my-scanner");
  EXPECT_EQ(saved.Resolution.View(), "300");
}

// close() reaches closeEvent, not DoExitOnClick, so the change is never written and the next start
// reads the old record.
TEST_F(StartupExitTest, AnyOtherCloseNeverSaves) {
  SaveSettings("");
  Restart();
  form->ScanName->SetText("changed");
  form->close();
  Restart();
  EXPECT_EQ(form->ScanName->Text(), "test:0");
}

// A way to close the window, and how many scans wait when it closes.
struct Closing {
  const char* name;
  void (*close)(TForm1& window);
};

void PrintTo(const Closing& closing, std::ostream* out) { *out << closing.name; }

class ClosingWithScansWaitingTest : public ScanTest, public ::testing::WithParamInterface<std::tuple<Closing, int>> {};

// Scans that wait for the script's folder when the window closes are not
// started, and the user is told so before the window goes.
TEST_P(ClosingWithScansWaitingTest, TheScansStillWaitingAreTold) {
  const auto& [closing, waiting] = GetParam();
  // Holding the lock on the SANE folder keeps each clicked scan waiting, so no session starts and
  // nothing is told yet.
  platform::FolderLockAttempt held = platform::TryLockFolder(Os2(SaneDir()) + "\\");
  ASSERT_TRUE(held.lock);
  for (int scan = 1; scan <= waiting; ++scan) {
    form->SaveAs->SetText(Os2(Directory() / ("page" + std::to_string(scan) + ".pnm")));
    form->DoScan->click();
  }
  ASSERT_TRUE(sessions.requests.empty());
  ASSERT_TRUE(messages.events.empty()) << messages.events[0].text;

  // Every way of closing passes through closeEvent, whose DropWaiting tells the count in one
  // warning, worded for one scan or for several.
  closing.close(*form);
  EXPECT_FALSE(form->isVisible());
  const std::string told =
      waiting == 1 ? "1 scan waiting for File: " + Os2(Script()) + " was not started"
                   : std::to_string(waiting) + " scans waiting for File: " + Os2(Script()) + " were not started";
  const std::vector<testsupport::ScriptedMessages::Event> shown = {{told, MessageKind::Warning, MessageButtons::Ok}};
  EXPECT_EQ(messages.events, shown);

  // Releasing the lock and destroying the form must still start nothing and write no script, so
  // the dropped scans are gone rather than put off.
  held.lock.reset();
  form.reset();
  EXPECT_TRUE(sessions.requests.empty());
  EXPECT_FALSE(fs::exists(Script()));
}

// Three ways of closing times one or two waiting scans make six cases, named like "ExitWith1" or
// "CloseButtonWith2".
INSTANTIATE_TEST_SUITE_P(
    EveryWay, ClosingWithScansWaitingTest,
    ::testing::Combine(::testing::Values(Closing{"Exit", [](TForm1& window) { window.DoExit->click(); }},
                                         Closing{"CloseButton", [](TForm1& window) { window.windowHandle()->close(); }},
                                         Closing{"Close", [](TForm1& window) { window.close(); }}),
                       ::testing::Values(1, 2)),
    [](const ::testing::TestParamInfo<std::tuple<Closing, int>>& info) {
      return std::string(std::get<0>(info.param).name) + "With" + std::to_string(std::get<1>(info.param));
    });

}  // namespace
}  // namespace morvid
