// The whole job as a user does it: start from a settings file that names
// SANE's test device, type a file name, choose Grey, press Scan, and get a
// real image; then leave with Exit and find the entries kept. And each
// name makes an image of the format it names, as that format's own
// decoder reads it.
#include <QBuffer>
#include <QImage>
#include <QImageReader>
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
  ASSERT_EQ(WriteSettings(details, here).failed, platform::FileStartWrite::Failed::Nothing);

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


class ImageFormatTest : public ScanTest {
 protected:
  // The image as Qt's decoder of the format its bytes show reads it: the
  // name is left out, so nothing but the content decides.
  static std::pair<QByteArray, QImage> Decode(const fs::path& path) {
    QByteArray bytes = QByteArray::fromStdString(testsupport::ReadFile(path));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    return {format, reader.read()};
  }
};

TEST_F(ImageFormatTest, TheNameChoosesTheFormatAndBitmapIsRefused) {
  form->SaveAs->SetText(Os2(Directory() / "x.bmp"));
  form->DoScan->click();
  EXPECT_EQ(messages.events,
            (std::vector<testsupport::ScriptedMessages::Event>{
                {"Cannot scan to a Bitmap (.bmp) file - save scan as .pnm, .tif, .tiff, .png, .jpg, .jpeg or .pdf",
                 platform::MessageKind::Error, platform::MessageButtons::Ok}}));
  EXPECT_FALSE(fs::exists(Script()));
  EXPECT_FALSE(fs::exists(Directory() / "x.bmp"));

  struct Row {
    const char* name;
    const char* option;   // between the resolution and the redirection
    const char* decoder;  // Qt's name for the format; none for PDF
  };
  const Row rows[] = {
      {"x.pnm", "", "ppm"},
      {"x.TIF", " --format=tiff", "tiff"},
      {"x.tiff", " --format=tiff", "tiff"},
      {"x.png", " --format=png", "png"},
      {"x.jpg", " --format=jpeg", "jpeg"},
      {"x.jpeg", " --format=jpeg", "jpeg"},
      {"x.pdf", " --format=pdf", nullptr},
  };
  const std::string options =
      testsupport::RunProgram(SaneDir() / "scanimage.exe", {"-d", "test:0", "-A"}, Directory()).out;
  const QSize size(testsupport::PixelsAlong(options, "-l", "-x", 0, 100, 100),
                   testsupport::PixelsAlong(options, "-t", "-y", 0, 50, 100));
  QImage pnm;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    messages.events.clear();
    const fs::path image = Directory() / row.name;
    form->SaveAs->SetText(Os2(image));
    Scan();
    EXPECT_TRUE(messages.events.empty());
    const std::string line = "scanimage -d test:0 --mode color -l 0 -t 0 -x 100 -y 50 --resolution 100" +
                             std::string(row.option) + " > " + Os2(image) + "\r\n";
    EXPECT_TRUE(testsupport::ReadFile(Script()).ends_with(line)) << testsupport::ReadFile(Script());

    if (row.decoder == nullptr) {
      // scanimage writes a PDF's trailer only into a file it can seek in.
      const testsupport::Outcome info = testsupport::RunProgram("/usr/bin/pdfinfo", {image.string()}, Directory());
      EXPECT_EQ(info.status, 0) << info.err;
      EXPECT_EQ(info.err, "");  // a reader that had to mend the file says so here
      EXPECT_NE(info.out.find("\nPages:           1\n"), std::string::npos) << info.out;
      continue;
    }
    const auto [format, decoded] = Decode(image);
    EXPECT_EQ(format, row.decoder);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), size);
    // The lossless formats hold the very pixels of the PNM scan.
    const QImage pixels = decoded.convertToFormat(QImage::Format_RGB888);
    if (pnm.isNull()) pnm = pixels;
    if (std::string_view(row.decoder) != "jpeg") {
      EXPECT_EQ(pixels, pnm);
    }
  }
}

}  // namespace
}  // namespace morvid
