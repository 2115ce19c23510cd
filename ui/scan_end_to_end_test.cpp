// The whole job as a user does it: start from a settings file that names
// SANE's test device, type a file name, choose Grey, press Scan, and get a
// real image; then leave with Exit and find the entries kept.
#include <QRadioButton>

#include "platform/os2_names.h"
#include "settings/settings_file.h"
#include "testsupport/run_program.h"
#include "testsupport/scanimage_folder.h"
#include "ui/form1_fixture.h"
#include "ui/scan_fixture.h"

namespace morvid {
namespace {

namespace fs = std::filesystem;

using testsupport::Os2;

class EndToEndTest : public Form1Test {
 protected:
  AwaitedSessions sessions;
};

TEST_F(EndToEndTest, TypedFileNameBecomesARealImageAndExitKeepsTheEntries) {
  // The stand-in is linked into a directory of the test's own, where the
  // scan script may be written.
  const fs::path bin = testsupport::MakeScanimageFolder(Directory() / "sane");
  const std::string here = Os2(Directory()) + "\\";
  TScanDetails details;
  details.ScannerName = "test:0";
  details.ScannerSpeed = "0";
  details.ScanimagePath = Os2(bin / "scanimage.exe");
  details.Resolution = "100";
  details.OutputDir = here;
  WriteSettings(details, here);

  form = std::make_unique<TForm1>();
  Show();
  ASSERT_EQ(form->SaveAs->Text(), here);
  QTest::keyClicks(form->SaveAs, "page one.pnm");
  form->WEnd->selectAll();
  QTest::keyClicks(form->WEnd, "120");
  form->HEnd->selectAll();
  QTest::keyClicks(form->HEnd, "80");
  QTest::keyClicks(form->WSt, "20");  // the field holds "0": now "020"
  QRadioButton* grey = form->ModeGroup->Buttons()[1];
  QTest::mouseClick(grey, Qt::LeftButton, {}, QPoint(8, grey->height() / 2));  // on its circle
  form->CloseWin->setChecked(true);
  QTest::mouseClick(form->DoScan, Qt::LeftButton);
  ASSERT_TRUE(sessions.AllEnded());
  ASSERT_TRUE(messages.events.empty()) << messages.events[0].text;
  const std::string dir = Os2(bin) + "\\";
  ASSERT_EQ(sessions.requests.size(), 1U);
  EXPECT_EQ(sessions.requests[0], (platform::SessionRequest{"cmd.exe", "cmd.exe", " /c " + dir + "DoScan.cmd",
                                                            here + "page one.pnm", {}}));

  const std::string command = "scanimage -d test:0 --mode gray -l 020 -t 0 -x 100 -y 80 --resolution 100 > " +
                              here + "page one.pnm";
  EXPECT_EQ(testsupport::ReadFile(bin / "DoScan.cmd"),
            "SET EMXOPT=-h120\r\nC:\r\nCD " + dir.substr(2, dir.size() - 3) + "\r\n" + command + "\r\n");

  const std::string options = testsupport::RunProgram(bin / "scanimage.exe", {"-d", "test:0", "-A"}, Directory()).out;
  const auto image = testsupport::ReadPnm(Directory() / "page one.pnm");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, testsupport::PixelsAlong(options, "-l", "-x", 20, 100, 100));
  EXPECT_EQ(image->height, testsupport::PixelsAlong(options, "-t", "-y", 0, 80, 100));
  EXPECT_TRUE(image->complete);

  form->ScanSpd->selectAll();
  QTest::keyClicks(form->ScanSpd, "3");
  ASSERT_TRUE(form->SaveDetails->isChecked());
  QTest::mouseClick(form->DoExit, Qt::LeftButton);
  TScanDetails saved;
  ASSERT_EQ(ReadSettings(saved, here), SettingsOutcome::Loaded);
  EXPECT_EQ(saved.ScannerName.View(), "test:0");
  EXPECT_EQ(saved.ScannerSpeed.View(), "3");
  EXPECT_EQ(saved.ScanimagePath.View(), Os2(bin / "scanimage.exe"));
  EXPECT_EQ(saved.OutputDir.View(), here);  // typing never moves it
}

}  // namespace
}  // namespace morvid
