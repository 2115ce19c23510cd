// When the window asks the scanner what it offers: ahead of the Scan where
// it can, once per device, again after a scan with it failed, and a device
// that cannot be asked is scanned with the window's own words. scanimage.exe
// here is SANE's own behind a script that logs each question.
#include <sys/stat.h>

#include <QTimer>
#include <fstream>

#include "settings/settings_file.h"
#include "ui/scan_fixture.h"

namespace morvid {
namespace {

namespace fs = std::filesystem;

class DeviceQuestionsTest : public ScanTest {
 protected:
  // Puts a script in place of the scanimage.exe link that notes each
  // question and then runs `before` on it ("exit 1;" answers none).
  void LogQuestions(const std::string& before = "") {
    const fs::path scanimage = SaneDir() / "scanimage.exe";
    const fs::path real = fs::canonical(scanimage);
    fs::remove(scanimage);
    std::ofstream(scanimage) << "#!/bin/sh\n"
                             << "case \"$*\" in *' -A') echo \"$*\" >> '" << Log().string() << "'; "
                             << before << " esac\n"
                             << "exec '" << real.string() << "' \"$@\"\n";
    fs::permissions(scanimage, fs::perms::owner_all);
  }

  [[nodiscard]] int Questions() const {
    std::ifstream log(Log());
    int count = 0;
    for (std::string line; std::getline(log, line);) ++count;
    return count;
  }

  [[nodiscard]] std::string ScanLine() const {
    const std::string script = testsupport::ReadFile(Script());
    const std::size_t start = script.find("scanimage ");
    return script.substr(start, script.find("\r\n", start) - start);
  }

 private:
  [[nodiscard]] fs::path Log() const { return Directory() / "questions.log"; }
};

TEST_F(DeviceQuestionsTest, EachDeviceIsAskedOnceAheadOfTheScanAndAgainAfterAScanWithItFailed) {
  LogQuestions();
  // Leaving the scanner name field asks at once, before any Scan.
  emit form->ScanName->editingFinished();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Questions() == 1; }, 10000));
  Scan();
  fs::remove(Output());  // no overwrite question
  Scan();
  ASSERT_TRUE(messages.events.empty()) << messages.events[0].text;
  EXPECT_EQ(Questions(), 1) << "a device already asked was asked again";

  // A scan that fails: its output folder does not exist.
  const std::string good = form->SaveAs->Text();
  form->SaveAs->SetText(testsupport::Os2(Directory() / "missing" / "x.pnm"));
  Scan();
  ASSERT_FALSE(messages.events.empty()) << "the failed scan was not told";
  form->SaveAs->SetText(good);
  fs::remove(Output());
  Scan();
  EXPECT_EQ(Questions(), 2) << "the device was not asked again after a failed scan";
}

TEST_F(DeviceQuestionsTest, TheScannerOfTheSettingsIsAskedOnceTheWindowIsDrawn) {
  LogQuestions();
  TScanDetails details;
  details.ScannerName = "test:0";
  details.ScannerSpeed = "0";
  details.ScanimagePath = testsupport::Os2(SaneDir() / "scanimage.exe");
  details.Resolution = "100";
  ASSERT_EQ(WriteSettings(details, testsupport::Os2(Directory()) + "\\").failed,
            platform::FileStartWrite::Failed::Nothing);
  form = std::make_unique<TForm1>();
  Show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Questions() == 1; }, 10000));
}

TEST_F(DeviceQuestionsTest, ADeviceThatCannotBeAskedIsScannedWithTheWindowsOwnWords) {
  LogQuestions("exit 1;");
  form->ModeGroup->Buttons()[2]->setChecked(true);
  form->SaveAs->SetText(testsupport::Os2(Directory() / "lineart.pnm"));
  form->DoScan->click();
  EXPECT_EQ(Questions(), 1);
  EXPECT_EQ(ScanLine(), "scanimage -d test:0 --mode lineart -l 0 -t 0 -x 100 -y 50 --resolution 100 > " +
                            testsupport::Os2(Directory() / "lineart.pnm"));
  // The test device has no line art: the session tells the user how it failed.
  ASSERT_TRUE(sessions.AllEnded());
}

TEST_F(DeviceQuestionsTest, EntriesChangedWhileTheScannerIsAskedAreCheckedAgain) {
  // The question is answered only once the test has written to the FIFO.
  const fs::path hold = Directory() / "hold";
  ASSERT_EQ(mkfifo(hold.c_str(), 0600), 0);
  LogQuestions("read line < '" + hold.string() + "';");
  QTimer::singleShot(0, [&] {
    // Typed while Scan waits for the answer: no longer one word.
    form->ScanName->SetText("test:0 -o x");
    EXPECT_FALSE(form->DoScan->isEnabled());
    std::ofstream(hold) << "go\n";
  });
  form->DoScan->click();
  EXPECT_EQ(messages.events,
            (std::vector<testsupport::ScriptedMessages::Event>{
                {"Scanner name must be one word: no blanks or '\"', and no '-', '<', '>' or '2>' at its start",
                 platform::MessageKind::Error, platform::MessageButtons::Ok}}));
  EXPECT_FALSE(fs::exists(Script()));
  EXPECT_TRUE(form->DoScan->isEnabled());
}

TEST_F(DeviceQuestionsTest, TheDevicesNotesComeInOneBoxOnceForTheSameEntries) {
  // The test device's 200 mm platen, the window's own area, a speed it has
  // no setting for.
  form->WEnd->SetText("215");
  form->HEnd->SetText("296");
  form->ScanSpd->SetText("2");
  const testsupport::ScriptedMessages::Event notes{
      "Scanner test:0 has no speed setting - Speed 2 is not used (set Speed to 0 to leave this note out)\n"
      "Scan area reaches past what scanner test:0 can scan, 200 x 200 mm at most - the image will be cut there",
      platform::MessageKind::Information, platform::MessageButtons::Ok};
  struct Row {
    const char* rule;
    std::vector<testsupport::ScriptedMessages::Event> told;
  };
  const Row rows[] = {
      {"the first Scan tells both notes in one box", {notes}},
      {"the second tells nothing new", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    messages.events.clear();
    fs::remove(Output());
    Scan();
    EXPECT_EQ(messages.events, row.told);
    EXPECT_TRUE(fs::exists(Output()));
  }
  // Other entries are news again.
  messages.events.clear();
  fs::remove(Output());
  form->ScanSpd->SetText("3");
  Scan();
  ASSERT_EQ(messages.events.size(), 1U);
  EXPECT_TRUE(messages.events[0].text.starts_with("Scanner test:0 has no speed setting - Speed 3 is not used"))
      << messages.events[0].text;
}

}  // namespace
}  // namespace morvid
