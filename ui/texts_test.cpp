// Every text in double quotes of the window's description and its handlers,
// as the user sees it, one named row each: a typo in any of them fails here.
#include <fstream>
#include <functional>

#include "core/scan_command.h"
#include "core/scan_script.h"
#include "platform/components/t_application.h"
#include "platform/messages.h"
#include "testsupport/run_program.h"
#include "ui/form1_fixture.h"

namespace morvid {
namespace {

using testsupport::Os2;

// Checks each text the user can see against an expected string, one parameterised test per row.
// The texts are the window's controls, its start-up values, its handlers' dialogs and message
// boxes, the box captions, and the built scan command and script. Each TextRow pairs an expected
// text with a function that drives the shown TextsTest fixture and returns what is actually
// displayed or built. The function may click buttons, change entries or rebuild the form, and
// TEST_P compares its result exactly. Rows for a failed check first fill entries that pass every
// earlier check and then break one, so the message seen is that check's own.
class TextsTest;

// One test case; name is printed by PrintTo and becomes the generated test name, so it must be
// unique and usable as a test-name identifier.
struct TextRow {
  const char* name;  // also the test's name
  std::string_view text;
  // Runs against the fixture after the window is shown and returns the text to compare.
  std::function<std::string(TextsTest&)> shown;
};

// Lets gtest print a parameter by its name alone, since the std::function member has no readable
// form.
void PrintTo(const TextRow& row, std::ostream* out) { *out << row.name; }

class TextsTest : public Form1Test, public ::testing::WithParamInterface<TextRow> {
 public:
  // The rows reach the window from outside the fixture.
  using Form1Test::Directory;
  using Form1Test::dialogs;
  using Form1Test::form;
  using Form1Test::messages;

  // Each row starts from the base fixture's set-up followed by Show, so its function works on a
  // displayed window.
  void SetUp() override {
    Form1Test::SetUp();
    Show();
  }
  // The text of the one message box that `act` brought up.
  std::string MessageOf(const std::function<void()>& act) {
    // Clearing first drops boxes from earlier steps, such as start-up, so only those raised by act
    // are counted.
    messages.events.clear();
    act();
    // Any other count comes back as text such as "0 boxes" or "2 boxes", which fails the row and
    // shows how many boxes appeared.
    return messages.events.size() == 1 ? messages.events[0].text : std::to_string(messages.events.size()) + " boxes";
  }
  // The dialog run that `click` made.
  platform::SaveDialogRun DialogRunOf(QAbstractButton* button) {
    button->click();
    // With no recorded run, a default-constructed run is returned instead of reading from an empty
    // list; otherwise the most recent run is used.
    return dialogs.runs.empty() ? platform::SaveDialogRun{} : dialogs.runs.back();
  }
  // Entries that pass every check before the one a row breaks.
  void FillEntries() {
    // The output file is only named here, not created; OverwriteQuestion writes it to reach its
    // question.
    form->SaveAs->SetText(Os2(Directory() / "page.pnm"));
    form->ScanName->SetText("test:0");
    // The program path goes into the stored values, while the output file and scanner name go into
    // their entry fields.
    form->Values().ScanDetails.ScanimagePath = Os2(Directory() / "scanimage.exe");
  }
  // The settings message of a start-up with the file that `make` leaves.
  std::string SettingsMessageWith(const std::function<void()>& make) {
    // The form is dropped before make runs and rebuilt after it, so the new form's start-up reads
    // whatever file make left.
    form.reset();
    make();
    // Cleared after make and before construction, so only boxes from the new form's start-up
    // remain, and the last of them is returned.
    messages.events.clear();
    form = std::make_unique<TForm1>();
    // "<no box>" matches no expected text, so a start-up that raised no box fails.
    return messages.events.empty() ? "<no box>" : messages.events.back().text;
  }
};

// Converts control text so it can be compared with the std::string_view in a row.
std::string Text(const QString& text) { return text.toStdString(); }

// Expected texts must match exactly, including spacing, case and spelling as written.
const TextRow Rows[] = {
    // The window and its controls.
    {"WindowCaption", "Morvid V0.02", [](TextsTest& t) { return Text(t.form->windowTitle()); }},
    {"ModeGroup", "Scan Mode", [](TextsTest& t) { return Text(t.form->ModeGroup->title()); }},
    {"ModeItem0", "Colour", [](TextsTest& t) { return Text(t.form->ModeGroup->Items().value(0)); }},
    {"ModeItem1", "Grey", [](TextsTest& t) { return Text(t.form->ModeGroup->Items().value(1)); }},
    {"ModeItem2", "LineArt", [](TextsTest& t) { return Text(t.form->ModeGroup->Items().value(2)); }},
    {"SizeGroupBox", "Scan Size", [](TextsTest& t) { return Text(t.form->SizeGroupBox->title()); }},
    {"Label1", "Start", [](TextsTest& t) { return Text(t.form->Label1->text()); }},
    {"Label2", "End", [](TextsTest& t) { return Text(t.form->Label2->text()); }},
    {"Label3", "Width", [](TextsTest& t) { return Text(t.form->Label3->text()); }},
    {"Label4", "Height", [](TextsTest& t) { return Text(t.form->Label4->text()); }},
    {"Label8", "Enter Size     of scan in Millemetres", [](TextsTest& t) { return Text(t.form->Label8->text()); }},
    {"ResGroupBox", "Resolution", [](TextsTest& t) { return Text(t.form->ResGroupBox->title()); }},
    {"Label6", "in dpi", [](TextsTest& t) { return Text(t.form->Label6->text()); }},
    {"DoScan", "Scan", [](TextsTest& t) { return Text(t.form->DoScan->text()); }},
    {"DoExit", "Exit", [](TextsTest& t) { return Text(t.form->DoExit->text()); }},
    {"saneGroupBox", "sane Details", [](TextsTest& t) { return Text(t.form->saneGroupBox->title()); }},
    {"NameLabel1", "Scanner", [](TextsTest& t) { return Text(t.form->NameLabel1->text()); }},
    {"Label5", "Speed", [](TextsTest& t) { return Text(t.form->Label5->text()); }},
    {"Label9", "Press \"Browse\" to locate scanimage.exe", [](TextsTest& t) { return Text(t.form->Label9->text()); }},
    {"saneBrowse", "Browse", [](TextsTest& t) { return Text(t.form->saneBrowse->text()); }},
    {"FileGroupBox", "File Details", [](TextsTest& t) { return Text(t.form->FileGroupBox->title()); }},
    {"Browse", "Browse", [](TextsTest& t) { return Text(t.form->Browse->text()); }},
    {"Label7", "Save Scan As...", [](TextsTest& t) { return Text(t.form->Label7->text()); }},
    {"OptionsGroupBox", "Other Options", [](TextsTest& t) { return Text(t.form->OptionsGroupBox->title()); }},
    {"CloseWin", "Close VIO window", [](TextsTest& t) { return Text(t.form->CloseWin->text()); }},
    {"SaveDetails", "Save Details", [](TextsTest& t) { return Text(t.form->SaveDetails->text()); }},
    {"PMView", "Scan to PMView", [](TextsTest& t) { return Text(t.form->PMView->text()); }},
    {"PMViewGroupBox", "PMView Details", [](TextsTest& t) { return Text(t.form->PMViewGroupBox->title()); }},
    {"Label10", "Press \"Browse\" to locate PMVIEW.EXE", [](TextsTest& t) { return Text(t.form->Label10->text()); }},
    {"PMViewBrowse", "Browse", [](TextsTest& t) { return Text(t.form->PMViewBrowse->text()); }},
    {"SaveDialogFilter",
     "Portable Bitmap (*.pnm)|*.pnm|Tagged Image File (*.tif)|*.tif|Bitmap (*.bmp)|*.bmp|Any File (*.*)|*.*|"
     "Executable (*.exe)|*.exe",
     [](TextsTest& t) { return Text(t.form->SaveDialog1->Filter()); }},

    // What a first start without settings shows.
    {"StartSanePathHint", "Press 'Browse' Button", [](TextsTest& t) { return t.form->sanePath->Text(); }},
    {"StartPMVPathHint", "Press 'Browse' Button", [](TextsTest& t) { return t.form->PMVPath->Text(); }},
    {"StartScanNameHint", "Enter Scanner Name", [](TextsTest& t) { return t.form->ScanName->Text(); }},
    {"StartSpeed", "0", [](TextsTest& t) { return t.form->ScanSpd->Text(); }},
    {"StartResolution", "300", [](TextsTest& t) { return t.form->Resdpi->Text(); }},
    {"StartWidthEnd", "215", [](TextsTest& t) { return t.form->WEnd->Text(); }},
    {"StartHeightEnd", "296", [](TextsTest& t) { return t.form->HEnd->Text(); }},

    // The Browse buttons.
    {"ScanimageDialogTitle", "Path To scanimage.exe...",
     [](TextsTest& t) { return t.DialogRunOf(t.form->saneBrowse).Title; }},
    {"ScanimageDialogName", "*.exe", [](TextsTest& t) { return t.DialogRunOf(t.form->saneBrowse).FileName; }},
    {"PMViewDialogTitle", "Path to PMView.exe...",
     [](TextsTest& t) { return t.DialogRunOf(t.form->PMViewBrowse).Title; }},
    {"OutputDialogTitle", "Save Scan As...", [](TextsTest& t) { return t.DialogRunOf(t.form->Browse).Title; }},
    {"ScanimageNotFound", "scanimage.exe not found - Press \"Browse\"",
     [](TextsTest& t) {
       // The dialog is answered with this file, and then Browse is clicked; the row returns what
       // the handler left in the path field.
       t.dialogs.Confirm("C:\\nowhere\\scanimage.exe");
       t.form->saneBrowse->click();
       return t.form->sanePath->Text();
     }},
    {"PMViewNotFound", "PMView not found - Press \"Browse\"",
     [](TextsTest& t) {
       // The same steps are used for the viewer's Browse button and its path field.
       t.dialogs.Confirm("C:\\PMVIEW\\viewer.exe");
       t.form->PMViewBrowse->click();
       return t.form->PMVPath->Text();
     }},

    // The Scan button's checks, each the first one to fail.
    {"NoOutputFile", "Select or Enter filename to save scan to",
     [](TextsTest& t) { return t.MessageOf([&] { t.form->DoScan->click(); }); }},
    {"NoScannerName", "Enter Scanner name",
     [](TextsTest& t) {
       // Every earlier check passes, and only the scanner name is blank, so this check is the
       // first to fail.
       t.FillEntries();
       t.form->ScanName->SetText("");
       return t.MessageOf([&] { t.form->DoScan->click(); });
     }},
    {"NoScanimagePath", "Enter path to scanimage.exe",
     [](TextsTest& t) {
       t.FillEntries();
       // The stored program path is cleared, and the name and output file stay filled.
       t.form->Values().ScanDetails.ScanimagePath = "";
       return t.MessageOf([&] { t.form->DoScan->click(); });
     }},
    {"NoResolution", "Enter scan Resolution",
     [](TextsTest& t) {
       t.FillEntries();
       // Zero is the failing resolution.
       t.form->Resdpi->SetText("0");
       return t.MessageOf([&] { t.form->DoScan->click(); });
     }},
    {"ScanAreaOutOfOrder", "Scan Size details missing or incorrect End value(s)",
     [](TextsTest& t) {
       t.FillEntries();
       // The start-up height end is 296, so a start of 296 is not below the end, and the scan-area
       // check fails.
       t.form->HSt->SetText("296");
       return t.MessageOf([&] { t.form->DoScan->click(); });
     }},
    {"NotANumber", "'1.5' is not a legal integer value at ",
     [](TextsTest& t) {
       t.FillEntries();
       t.form->WSt->SetText("1.5");
       // Only the text up to and including the first " at " is compared. If " at " is missing,
       // npos + 4 wraps to 3 and only three characters remain, which fails the row.
       const std::string text = t.MessageOf([&] { t.form->DoScan->click(); });
       return text.substr(0, text.find(" at ") + 4);
     }},
    {"GeneralReportQuestion", " !\nTerminate program ?",
     [](TextsTest& t) {
       t.FillEntries();
       // A lone + in the width start brings up the general report.
       t.form->WSt->SetText("+");
       const std::string text = t.MessageOf([&] { t.form->DoScan->click(); });
       // The text is compared from its first " !". If there is none, substr throws
       // std::out_of_range and gtest reports the exception.
       return text.substr(text.find(" !"));
     }},
    {"OverwriteQuestion", "File: C:\\x.pnm already exists. Overwrite File: C:\\x.pnm?",
     [](TextsTest& t) {
       t.FillEntries();
       // The file exists with content before the click, so the overwrite question is asked.
       std::ofstream(t.Directory() / "page.pnm") << "kept";
       const std::string output = Os2(t.Directory() / "page.pnm");
       // The question is answered No; only its text is checked.
       t.messages.Answer(platform::MessageResult::No);
       std::string text = t.MessageOf([&] { t.form->DoScan->click(); });
       // Each occurrence of the run-specific path becomes C:\x.pnm, so both places in the question
       // compare against a fixed text.
       for (std::size_t at; (at = text.find(output)) != std::string::npos;) text.replace(at, output.size(), "C:\\x.pnm");
       return text;
     }},

    // The settings file.
    {"SettingsNotOpened", "File: SETTINGS.Mvd could not be opened",
     [](TextsTest& t) {
       // A directory named like the settings file makes opening fail, while the empty file made by
       // the next row opens but cannot be read.
       return t.SettingsMessageWith([&] { std::filesystem::create_directory(t.Directory() / "Settings.Mvd"); });
     }},
    {"SettingsNotRead", "File: SETTINGS.Mvd could not be Read",
     [](TextsTest& t) { return t.SettingsMessageWith([&] { std::ofstream(t.Directory() / "Settings.Mvd"); }); }},

    // The message boxes' captions.
    {"InformationCaption", "Information",
     [](TextsTest&) { return std::string(platform::MessageCaption(platform::MessageKind::Information)); }},
    {"ErrorCaption", "Error",
     [](TextsTest&) { return std::string(platform::MessageCaption(platform::MessageKind::Error)); }},
    {"ConfirmCaption", "Confirm",
     [](TextsTest&) { return std::string(platform::MessageCaption(platform::MessageKind::Confirmation)); }},
    {"CriticalCaption", "Critical Error",
     [](TextsTest&) { return std::string(platform::MessageCaption(platform::MessageKind::Critical)); }},

    // The command line and the script, from the worked examples.
    {"ScanCommand",
     "scanimage -d test:0 --mode gray --speed 2 -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM",
     [](TextsTest&) {
       // BuildScanCommand fills mode, and only the command text is compared. The ends 215 and 296
       // minus the starts 10 and 20 give -x 205 and -y 276, and mode index 1 yields gray.
       CountedString<8> mode;
       return BuildScanCommand("test:0", "2", "300", "10", "20", "215", "296", 1, "C:\\SCANS\\PAGE1.PNM", mode).text;
     }},
    {"ScanScript",
     "SET EMXOPT=-h120|D:|CD \\SANE\\BIN|start /c /b scan > C:\\SCANS\\PAGE1.PNM|"
     "start /f E:\\PMVIEW\\PMVIEW.EXE C:\\SCANS\\PAGE1.PNM /sho|D:\\SANE\\BIN\\DoScan.cmd",
     [](TextsTest&) {
       // Drive, directory, script folder, scan command, the viewer flag, the viewer path and the
       // output file go in; the result holds script lines and a script path.
       const ScanScript script = ComposeScanScript("D:", "\\SANE\\BIN", "D:\\SANE\\BIN\\", "scan > C:\\SCANS\\PAGE1.PNM",
                                                   true, "E:\\PMVIEW\\PMVIEW.EXE", "C:\\SCANS\\PAGE1.PNM");
       std::string joined;
       // Every line gets a trailing |, so the last line is followed by | before the path, as in
       // ...PAGE1.PNM /sho|D:\SANE\BIN\DoScan.cmd.
       for (const std::string& line : script.lines) joined += line + "|";
       return joined + script.path;
     }},
    {"SessionClosing", " /c D:\\SANE\\BIN\\DoScan.cmd",
     [](TextsTest&) { return ScanSessionArguments("D:\\SANE\\BIN\\", true); }},
    {"SessionKept", " /k D:\\SANE\\BIN\\DoScan.cmd",
     [](TextsTest&) { return ScanSessionArguments("D:\\SANE\\BIN\\", false); }},
};

// The row's side effects end with this test, because gtest builds a fresh fixture for each test.
TEST_P(TextsTest, IsTheDescribedText) { EXPECT_EQ(GetParam().shown(*this), GetParam().text); }

// The row name becomes the test suffix, as in Described/TextsTest.IsTheDescribedText/ScanCommand.
INSTANTIATE_TEST_SUITE_P(Described, TextsTest, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<TextRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace morvid
