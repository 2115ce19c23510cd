/*
 * Drives the scan window's Scan button through the ScanTest fixture, with scripted message boxes
 * and file dialogs, and checks two things: what is refused before any script is written, and what
 * the written DoScan.cmd holds. Each EntryChecks row breaks one field of the otherwise valid form
 * and expects exactly one error box and no script. The other tests cover the overwrite question
 * (scripted answers and the real Qt box), refusing the settings record or the script as the output
 * (also under other spellings on an exFAT card), the script's contents, the viewer line, names
 * without a drive, over-long names and a script folder that is gone.
 */
#include <QApplication>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "platform/components/qt_messages.h"
#include "platform/os2_names.h"
#include "platform/session/session.h"
#include "settings/settings_file.h"
#include "testsupport/exfat_mount.h"
#include "testsupport/run_program.h"
#include "ui/scan_fixture.h"

namespace morvid {
namespace {

namespace fs = std::filesystem;

using platform::MessageButtons;
using platform::MessageKind;
using platform::MessageResult;

using testsupport::ReadFile;

// One row: a change made to the valid form, and the only box text that a click on Scan must then
// give.
struct EntryCheck {
  const char* name;  // also the test's name
  std::function<void(TForm1&)> change;
  std::string_view message;
};

// Lets googletest print a row as its name instead of its raw bytes when a test fails.
void PrintTo(const EntryCheck& row, std::ostream* out) { *out << row.name; }

class EntryCheckTest : public ScanTest, public ::testing::WithParamInterface<EntryCheck> {};

// One message covers both the height pair and the width pair, so rows that break either pair, or
// both, share it.
constexpr std::string_view Size = "Scan Size details missing or incorrect End value(s)";

// The form starts with a height of 0 to 50 and a width of 0 to 100, as the script test below
// shows. Setting HSt to 50 therefore makes start equal to end, and setting WSt to 101 puts start
// past end.
const EntryCheck EntryChecks[] = {
    {"EmptyOutputField", [](TForm1& f) { f.SaveAs->SetText(""); }, "Select or Enter filename to save scan to"},
    {"OutputNamesADirectory", [](TForm1& f) { f.SaveAs->SetText("C:\\SCANS\\"); },
     "Select or Enter filename to save scan to"},
    {"OutputIsABareDrive", [](TForm1& f) { f.SaveAs->SetText("C:"); }, "Select or Enter filename to save scan to"},
    {"NoScannerName", [](TForm1& f) { f.ScanName->SetText(""); }, "Enter Scanner name"},
    {"NoScanimagePath", [](TForm1& f) { f.Values().ScanDetails.ScanimagePath = ""; }, "Enter path to scanimage.exe"},
    {"StartUpHintAsScanimagePath",
     [](TForm1& f) { f.Values().ScanDetails.ScanimagePath = "Press 'Browse' Button"; }, "Enter path to scanimage.exe"},
    {"RejectedScanimageChoice",
     [](TForm1& f) { f.Values().ScanDetails.ScanimagePath = "scanimage.exe not found - Press \"Browse\""; },
     "Enter path to scanimage.exe"},
    {"NoResolution", [](TForm1& f) { f.Resdpi->SetText(""); }, "Enter scan Resolution"},
    {"ResolutionZero", [](TForm1& f) { f.Resdpi->SetText("0"); }, "Enter scan Resolution"},
    {"EmptyHeightEnd", [](TForm1& f) { f.HEnd->SetText(""); }, Size},
    {"HeightEndEqualsStart", [](TForm1& f) { f.HSt->SetText("50"); }, Size},
    {"WidthEndBelowStart", [](TForm1& f) { f.WSt->SetText("101"); }, Size},
    {"BothPairsOutOfOrderGiveOneMessage",
     [](TForm1& f) {
       // Height 60 > 50 and width 120 > 100: both pairs are wrong, yet only one box may come.
       f.HSt->SetText("60");
       f.WSt->SetText("120");
     },
     Size},
    {"BitmapOutput", [](TForm1& f) { f.SaveAs->SetText("C:\\SCANS\\PAGE1.BMP"); },
     "Cannot scan to a Bitmap (.bmp) file - save scan as .pnm, .tif, .tiff, .png, .jpg, .jpeg or .pdf"},
    {"PdfInGrey",
     [](TForm1& f) {
       f.SaveAs->SetText("C:\\SCANS\\page1.pdf");
       // Index 1 is the grey button, as in the script test below.
       f.ModeGroup->SetItemIndex(1);
     },
     "PDF scans only in Colour - choose Colour, or save scan as .pnm, .tif, .tiff, .png, .jpg or .jpeg"},
    {"PdfInLineArt",
     [](TForm1& f) {
       f.SaveAs->SetText("C:\\SCANS\\page1.pdf");
       f.ModeGroup->SetItemIndex(2);
     },
     "PDF scans only in Colour - choose Colour, or save scan as .pnm, .tif, .tiff, .png, .jpg or .jpeg"},
};

// Events are cleared first, so the check below counts only what this click caused. DoScan is
// clicked directly, without the fixture's Scan(), so no answer is prepared.
TEST_P(EntryCheckTest, StopsWithItsMessageAndChangesNothing) {
  messages.events.clear();
  GetParam().change(*form);
  form->DoScan->click();
  // The box must be an error with Ok alone, not a question.
  const testsupport::ScriptedMessages::Event expected{std::string(GetParam().message), MessageKind::Error,
                                                   MessageButtons::Ok};
  EXPECT_EQ(messages.events, std::vector{expected});
  // No script shows the refusal came before anything was written.
  EXPECT_FALSE(fs::exists(Script()));
}

// Names each instance after its row, for example
// Scan/EntryCheckTest.StopsWithItsMessageAndChangesNothing/EmptyOutputField.
INSTANTIATE_TEST_SUITE_P(Scan, EntryCheckTest, ::testing::ValuesIn(EntryChecks),
                         [](const ::testing::TestParamInfo<EntryCheck>& row) { return std::string(row.param.name); });

// Neither "1.5" nor "+" is an integer. These do not reach the Size message; instead a Critical box
// reports the bad value and asks whether to end the program.
TEST_F(ScanTest, AreaThatIsNoNumberGoesToTheGeneralReport) {
  for (const std::string text : {"1.5", "+"}) {
    SCOPED_TRACE(text);
    messages.events.clear();
    form->WSt->SetText(text);
    // No answers "Terminate program ?", so the window stays open.
    messages.Answer(MessageResult::No);  // go on working
    form->DoScan->click();
    ASSERT_EQ(messages.events.size(), 1u);
    EXPECT_EQ(messages.events[0].kind, MessageKind::Critical);
    // Only the quoted value and the fixed words around it are checked; the place named after "at"
    // is not.
    EXPECT_TRUE(messages.events[0].text.starts_with("'" + text + "' is not a legal integer value at "))
        << messages.events[0].text;
    EXPECT_TRUE(messages.events[0].text.ends_with(" !\nTerminate program ?"));
    EXPECT_FALSE(fs::exists(Script()));
  }
  // A width of 0 to 100 is valid again, and the scan now succeeds: the refused clicks left nothing
  // behind.
  form->WSt->SetText("0");  // the window goes on working
  Scan();
  EXPECT_TRUE(fs::exists(Output()));
}

// "00" is not refused the way "0" is in the ResolutionZero row, and it reaches the script
// unchanged.
TEST_F(ScanTest, ResolutionTextIsComparedAsText) {
  form->Resdpi->SetText("00");
  Scan();
  EXPECT_NE(ReadFile(Script()).find(" --resolution 00 > "), std::string::npos);
}

TEST_F(ScanTest, ExistingOutputIsReplacedOnlyAfterYes) {
  // The temporary stream writes and closes at the end of the statement, before the scan looks at
  // the file.
  std::ofstream(Output()) << "precious";
  const std::string question =
      "File: " + Os2(Output()) + " already exists. Overwrite File: " + Os2(Output()) + "?";

  // No keeps the file as it was and stops before the script is written.
  messages.Answer(MessageResult::No);
  Scan();
  EXPECT_EQ(messages.events, (std::vector<testsupport::ScriptedMessages::Event>{
                                 {question, MessageKind::Confirmation, MessageButtons::YesNo}}));
  EXPECT_EQ(ReadFile(Output()), "precious");
  EXPECT_FALSE(fs::exists(Script()));

  // Yes replaces the file with a readable PNM.
  messages.Answer(MessageResult::Yes);
  Scan();
  EXPECT_TRUE(testsupport::ReadPnm(Output()));

  std::ofstream(Output()) << "again";
  Scan();  // leaving the box without an answer (Escape, its close button) keeps the file
  EXPECT_EQ(ReadFile(Output()), "again");
}

// The real box, left by Escape or by its window's close button, as a user
// who does not answer: the file stays, byte for byte, and nothing runs.
TEST_F(ScanTest, LeavingTheRealOverwriteQuestionUnansweredKeepsTheFile) {
  std::ofstream(Output()) << "precious";
  platform::QtMessages boxes;
  // The real Qt boxes stand in for the scripted ones. The previous backend is kept so it can be
  // put back at the end; the loop uses only EXPECT checks, so the restore is always reached.
  platform::MessageBackend* const scripted = platform::SetMessageBackend(&boxes);
  const struct {
    const char* rule;
    std::function<void(QMessageBox&)> leave;
  } rows[] = {
      {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
      {"the window's close button", [](QMessageBox& box) { box.close(); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rule);
    // The box comes once the scanner has been asked: looked for until then.
    QTimer poll;
    // The click below runs the box's own event loop, and this timer fires inside it. It stops once
    // a QMessageBox is the active modal widget and then leaves the box in the row's way.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        poll.stop();
        row.leave(*box);
      }
    });
    poll.start(10);
    // After 30 s the poll stops even if no box came, so a missed box cannot leave it firing.
    QTimer::singleShot(30000, &poll, [&] { poll.stop(); });
    form->DoScan->click();
    // A poll still running means it never found a box.
    EXPECT_FALSE(poll.isActive()) << "no box came";
    EXPECT_EQ(ReadFile(Output()), "precious");
    EXPECT_FALSE(fs::exists(Script()));
  }
  platform::SetMessageBackend(scripted);
}

TEST_F(ScanTest, TheSettingsRecordAndTheScriptAreNoPlaceForAScan) {
  // ProgramDir ends in a backslash, so appending gives the record's full OS/2 name.
  const std::string settings = std::string(form->Values().ProgramDir.View()) + "Settings.Mvd";
  std::ofstream(*platform::HostPath(settings)) << "a record";
  const fs::path link = Directory() / "link to the record";
  // A link to the record must be refused as the record itself, and the message names the link.
  fs::create_symlink(*platform::HostPath(settings), link);
  const struct {
    const char* rule;
    std::string name;
    std::string told;
  } rows[] = {
      {"the settings record", settings, "File: " + settings + " holds Morvid's settings - save scan under another name"},
      {"a link to it", Os2(link), "File: " + Os2(link) + " holds Morvid's settings - save scan under another name"},
      {"the script beside scanimage.exe", Os2(Script()),
       "File: " + Os2(Script()) + " is Morvid's scan script - save scan under another name"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rule);
    messages.events.clear();
    form->SaveAs->SetText(row.name);
    Scan();
    EXPECT_EQ(messages.events, (std::vector<testsupport::ScriptedMessages::Event>{
                                   {row.told, MessageKind::Error, MessageButtons::Ok}}));
    EXPECT_FALSE(fs::exists(Script()));
    // The record keeps its bytes after every refused row.
    EXPECT_EQ(ReadFile(*platform::HostPath(settings)), "a record");
  }
}

// A memory card ignores the case of names: the program and scanimage.exe
// kept on one, any spelling of the record or the script is that file, the
// folder's own spelling too, and is refused even when the user would say
// Yes to replacing it.
TEST_F(ScanTest, OnACardAnySpellingOfTheRecordOrTheScriptIsRefused) {
  const testsupport::ExfatMount card(Directory());
  // Without an exFAT mount the case-insensitive rules cannot be shown, so the test is skipped with
  // the mount's reason.
  if (!card.Unavailable().empty()) GTEST_SKIP() << card.Unavailable();
  const fs::path sane = card.Folder() / "sane";
  fs::create_directories(sane);
  fs::copy_file(fs::canonical(fs::path(MORVID_TEST_BIN_DIR) / "scanimage.exe"), sane / "scanimage.exe");
  dialogs.Confirm(Os2(sane / "scanimage.exe"));
  // The confirmed dialog makes Browse point scanimage.exe at the copy on the card, so the script
  // is written beside it there.
  form->saneBrowse->click();
  Scan();  // the script is written on the card
  const std::string script = ReadFile(sane / "DoScan.cmd");
  ASSERT_FALSE(script.empty());

  fs::create_directories(card.Folder() / "Morvid");
  const std::string programDir = Os2(card.Folder() / "Morvid") + "\\";
  form->Values().ProgramDir = programDir;
  // The record is written into the card's Morvid folder, and its bytes are kept to compare against
  // later.
  ASSERT_EQ(WriteSettings(form->Values().ScanDetails, programDir).failed, platform::FileStartWrite::Failed::Nothing);
  const std::string record = ReadFile(card.Folder() / "Morvid" / "Settings.Mvd");

  const struct {
    const char* spelling;
    std::string_view name;
    std::string_view told;
  } rows[] = {
      {"the record in small letters", "Morvid\\settings.mvd", " holds Morvid's settings"},
      {"the record in capitals", "Morvid\\SETTINGS.MVD", " holds Morvid's settings"},
      {"the record under another spelling of its folder", "MORVID\\Settings.Mvd", " holds Morvid's settings"},
      {"the script in small letters", "sane\\doscan.cmd", " is Morvid's scan script"},
      {"the script in capitals, its folder too", "SANE\\DOSCAN.CMD", " is Morvid's scan script"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.spelling);
    messages.events.clear();
    const std::string name = Os2(card.Folder()) + "\\" + std::string(row.name);
    form->SaveAs->SetText(name);
    // Yes is ready for an overwrite question, so only the refusal can keep the file.
    messages.Answer(MessageResult::Yes);
    Scan();
    // The message repeats the name as the user typed it, not the file's own spelling.
    const std::string told = "File: " + name + std::string(row.told) + " - save scan under another name";
    EXPECT_EQ(messages.events, (std::vector<testsupport::ScriptedMessages::Event>{
                                   {told, MessageKind::Error, MessageButtons::Ok}}));
    EXPECT_TRUE(ReadFile(card.Folder() / "Morvid" / "Settings.Mvd") == record) << "the record was replaced";
    EXPECT_EQ(ReadFile(sane / "DoScan.cmd"), script);
  }

  // The record's name in another folder of the card is any file of the user's.
  fs::create_directories(card.Folder() / "Other");
  // Same name as the record, but in a folder that is not ProgramDir: only the overwrite question
  // comes, and Yes replaces this file.
  std::ofstream(card.Folder() / "Other" / "SETTINGS.MVD") << "an old scan";
  messages.events.clear();
  form->SaveAs->SetText(Os2(card.Folder() / "Other" / "settings.mvd"));
  messages.Answer(MessageResult::Yes);
  Scan();
  ASSERT_EQ(messages.events.size(), 1u);
  EXPECT_EQ(messages.events[0].kind, MessageKind::Confirmation);
  EXPECT_TRUE(testsupport::ReadPnm(card.Folder() / "Other" / "SETTINGS.MVD"));
  EXPECT_TRUE(ReadFile(card.Folder() / "Morvid" / "Settings.Mvd") == record) << "the record was replaced";
}

TEST_F(ScanTest, EachScanRewritesTheScriptWithItsSettings) {
  const std::string dir = Os2(SaneDir()) + "\\";
  // Drops the drive and the trailing backslash: with dir "C:\SANE\" (8 characters), substr(2, 5)
  // gives "\SANE".
  const std::string head = "SET EMXOPT=-h120\r\nC:\r\nCD " + dir.substr(2, dir.size() - 3) + "\r\n";
  // -x 100 and -y 50 are the form's width and height ends; -l 0 and -t 0 are their starts.
  const std::string tail = " -l 0 -t 0 -x 100 -y 50 --resolution 100 > " + Os2(Output()) + "\r\n";

  Scan();
  EXPECT_EQ(ReadFile(Script()), head + "scanimage -d test:0 --mode color" + tail);

  QRadioButton* grey = form->ModeGroup->Buttons()[1];
  // Clicks at x = 8, on the radio circle rather than the label text.
  QTest::mouseClick(grey, Qt::LeftButton, {}, QPoint(8, grey->height() / 2));  // on its circle
  // The first scan left the output in place, so this scan asks to overwrite it.
  messages.Answer(MessageResult::Yes);
  Scan();
  EXPECT_EQ(ReadFile(Script()), head + "scanimage -d test:0 --mode gray" + tail);
  EXPECT_EQ(form->Values().ScanMode.View(), "gray");
  EXPECT_EQ(form->Values().WidthEnd.View(), "100");  // the area keeps mirroring its fields
}

TEST_F(ScanTest, ViewerLineOnlyWithAnEnabledCheckedBox) {
  // The viewer line starts the scan on its own, outliving its session.
  RecordedSessions recorded;
  // The confirmed dialog makes Browse set the viewer path to PMVIEW.EXE.
  dialogs.Confirm(Os2(Directory() / "PMVIEW.EXE"));
  form->PMViewBrowse->click();
  form->PMView->setChecked(true);
  form->CloseWin->setChecked(false);
  form->DoScan->click();
  std::string script = ReadFile(Script());
  EXPECT_NE(script.find("\r\nstart /c /b scanimage -d test:0 "), std::string::npos) << script;
  // The viewer line comes last and opens the output with /sho.
  EXPECT_TRUE(script.ends_with("\r\nstart /f " + Os2(Directory() / "PMVIEW.EXE") + " " + Os2(Output()) + " /sho\r\n"));

  dialogs.Confirm(Os2(Directory() / "viewer.exe"));  // rejected: the box is disabled but stays checked
  form->PMViewBrowse->click();
  ASSERT_TRUE(form->PMView->isChecked());
  form->DoScan->click();
  script = ReadFile(Script());
  EXPECT_EQ(script.find("start /"), std::string::npos) << script;
  EXPECT_EQ(script.find("PMView not found"), std::string::npos) << script;
  // One session per click: the second scan still runs even though its viewer line was dropped.
  EXPECT_EQ(recorded.requests.size(), 2u);
}

TEST_F(ScanTest, NameWithoutDriveIsMadeWholeWhereTheUserIs) {
  std::ofstream(Directory() / "page.pnm") << "precious";
  // A name without a drive or folder is completed with the user's directory, not the folder of
  // scanimage.exe.
  form->SaveAs->SetText("page.pnm");
  // No leaves the file alone; only the full name shown in the question is checked.
  messages.Answer(MessageResult::No);
  form->DoScan->click();
  ASSERT_EQ(messages.events.size(), 1u);
  EXPECT_EQ(messages.events[0].kind, MessageKind::Confirmation);
  EXPECT_NE(messages.events[0].text.find(Os2(Directory() / "page.pnm")), std::string::npos);

  // With the file gone, the next scan asks nothing.
  fs::remove(Directory() / "page.pnm");
  Scan();
  EXPECT_TRUE(ReadFile(Script()).ends_with(" > " + Os2(Directory() / "page.pnm") + "\r\n"));
  EXPECT_TRUE(fs::exists(Directory() / "page.pnm"));
  EXPECT_FALSE(fs::exists(SaneDir() / "page.pnm"));
}

TEST_F(ScanTest, TooLongToWriteWholeIsRefusedNotCut) {
  // 200 letters plus the path are more than the script line can take.
  form->SaveAs->SetText(Os2(Directory()) + "\\" + std::string(200, 'n') + ".pnm");
  form->DoScan->click();
  ASSERT_EQ(messages.events.size(), 1u);
  EXPECT_EQ(messages.events[0].text, "Scan details too long - shorten the file name or the path to scanimage.exe");
  EXPECT_EQ(messages.events[0].kind, MessageKind::Error);
  EXPECT_FALSE(fs::exists(Script()));
}

TEST_F(ScanTest, ScriptThatCannotBeWrittenIsTold) {
  // Without the scanimage folder the script cannot be created, and the system's error text ends
  // the message.
  fs::remove_all(SaneDir());
  form->DoScan->click();
  ASSERT_EQ(messages.events.size(), 1u);
  EXPECT_EQ(messages.events[0].text, "File: " + Os2(SaneDir()) + "\\DoScan.cmd could not be written: No such file or directory");
}

}  // namespace
}  // namespace morvid
