// Scanning with the scanner the user owns: the window asks each device what
// it offers and writes the scan line in its words. SANE's test device and
// three driverless scanners, served on the loopback of a network of the
// test's own and reached through Debian's airscan backend, scan through the
// real window, cmd.exe and scanimage.
#include <QRadioButton>
#include <cmath>
#include <optional>

#include "cmdproc/scan/pnm_header.h"
#include "testsupport/escl_server.h"
#include "testsupport/saned_server.h"
#include "testsupport/scoped_environment.h"
#include "ui/scan_fixture.h"

namespace morvid {
namespace {

namespace fs = std::filesystem;
using Kind = cmdproc::PnmHeader::Kind;

constexpr int Dpi = 100;  // the fixture's resolution

class DeviceWordsScanTest : public ScanTest {
 protected:
  void SetUp() override {
    ScanTest::SetUp();
    if (const auto why = testsupport::WhyNoDriverlessScanners()) GTEST_SKIP() << *why;
    server_.emplace(Directory() / "escl.log");
    ASSERT_TRUE(server_->WaitUntilListening(std::chrono::seconds(20)));
    testsupport::WriteEsclClientConfig(Directory() / "sane.d", server_->Port());
    // Inherited by the device questions and the scan sessions alike.
    environment_->Set("SANE_CONFIG_DIR", (Directory() / "sane.d").string());
    environment_->Set("DBUS_SYSTEM_BUS_ADDRESS", testsupport::NoSystemBus(Directory()));
  }

  void TearDown() override {
    server_.reset();
    environment_.reset();
    ScanTest::TearDown();
  }

  // The script's scan line, or nothing when no script was written.
  [[nodiscard]] std::optional<std::string> ScanLine() const {
    if (!fs::exists(Script())) return std::nullopt;
    const std::string script = testsupport::ReadFile(Script());
    std::size_t start = 0;
    for (int line = 0; line < 3; ++line) start = script.find("\r\n", start) + 2;
    return script.substr(start, script.find("\r\n", start) - start);
  }

 private:
  std::optional<testsupport::EsclServer> server_;
  std::optional<testsupport::ScopedEnvironment> environment_{std::in_place};
};

// Pixels a scan of `millimetres` gives at the fixture's resolution; devices
// round a fraction of a pixel either way.
bool PixelsFor(unsigned long pixels, double millimetres) {
  return std::abs(static_cast<double>(pixels) - millimetres * Dpi / 25.4) <= 1.0;
}

TEST_F(DeviceWordsScanTest, EachDeviceIsToldTheModeInItsOwnWordsOrTheUserIsToldWhy) {
  const std::string test = "test:0";
  const std::string mfp = testsupport::kEsclMfp;
  const std::string photo = testsupport::kEsclPhoto;
  const std::string pocket = testsupport::kEsclPocket;
  struct Row {
    std::string rule;
    std::string scanner;
    int mode;  // the mode group's item: 0 Colour, 1 Grey, 2 LineArt
    std::string speed;
    int widthEnd;
    int heightEnd;
    std::string options;  // the scan line between the device name and the area
    std::string box;      // shown before the scan, if any
    platform::MessageKind boxKind;
    std::optional<Kind> image;  // none: nothing may be scanned
    double imageWidth;          // millimetres
    double imageHeight;
  };
  using enum platform::MessageKind;
  const Row rows[] = {
      {"the test device lists Color: the window's own word", test, 0, "0", 100, 50, " --mode color", "", Error,
       Kind::Color, 100, 50},
      {"the test device lists Gray", test, 1, "0", 100, 50, " --mode gray", "", Error, Kind::Gray, 100, 50},
      {"no one-bit mode, but Gray takes a depth of 1: line art is grey at one bit", test, 2, "0", 100, 50,
       " --mode gray --depth 1", "", Error, Kind::Bitmap, 100, 50},
      {"airscan lists Color", mfp, 0, "0", 100, 50, " --mode color", "", Error, Kind::Color, 100, 50},
      {"airscan lists Gray", photo, 1, "0", 100, 50, " --mode gray", "", Error, Kind::Gray, 100, 50},
      {"a device with Color and Gray alone has no line art, and says which modes it has", photo, 2, "0", 100, 50,
       "", "Scanner airscan:e1:photo offers the modes Color, Gray - choose Colour or Grey", Error, std::nullopt, 0,
       0},
      {"airscan offers no one-bit mode even where the scanner has one", mfp, 2, "0", 100, 50, "",
       "Scanner airscan:e0:mfp offers the modes Color, Gray - choose Colour or Grey", Error, std::nullopt, 0, 0},
      {"a speed the test device has no setting for is left out and told", test, 1, "2", 100, 50, " --mode gray",
       "Scanner test:0 has no speed setting - Speed 2 is not used (set Speed to 0 to leave this note out)",
       Information, Kind::Gray, 100, 50},
      {"nor has airscan a speed setting", mfp, 0, "2", 100, 50, " --mode color",
       "Scanner airscan:e0:mfp has no speed setting - Speed 2 is not used (set Speed to 0 to leave this note out)",
       Information, Kind::Color, 100, 50},
      {"an area past a 200 mm platen is told and cut there", pocket, 1, "0", 215, 296, " --mode gray",
       "Scan area reaches past what scanner airscan:e2:pocket can scan, 199.983 x 199.983 mm at most - the image "
       "will be cut there",
       Information, Kind::Gray, 199.983, 199.983},
      {"an area inside the letter platen is not told", mfp, 1, "0", 215, 296, " --mode gray", "", Error, Kind::Gray,
       215, 296},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    fs::remove(Output());
    fs::remove(Script());
    messages.events.clear();
    form->ScanName->SetText(row.scanner);
    form->ScanSpd->SetText(row.speed);
    form->WEnd->SetText(std::to_string(row.widthEnd));
    form->HEnd->SetText(std::to_string(row.heightEnd));
    form->ModeGroup->Buttons()[row.mode]->setChecked(true);
    Scan();

    if (row.box.empty()) {
      EXPECT_TRUE(messages.events.empty()) << messages.events[0].text;
    } else {
      EXPECT_EQ(messages.events, (std::vector<testsupport::ScriptedMessages::Event>{
                                     {row.box, row.boxKind, platform::MessageButtons::Ok}}));
    }
    if (!row.image) {
      EXPECT_FALSE(ScanLine()) << "a script was written";
      EXPECT_FALSE(fs::exists(Output()));
      continue;
    }
    EXPECT_EQ(ScanLine(), "scanimage -d " + row.scanner + row.options + " -l 0 -t 0 -x " +
                              std::to_string(row.widthEnd) + " -y " + std::to_string(row.heightEnd) +
                              " --resolution 100 > " + testsupport::Os2(Output()));
    const std::string image = testsupport::ReadFile(Output());
    const cmdproc::PnmHeaderResult read = cmdproc::ReadPnmHeader(image);
    const auto* header = std::get_if<cmdproc::PnmHeader>(&read);
    ASSERT_NE(header, nullptr) << "no PNM image";
    EXPECT_EQ(header->kind, *row.image);
    EXPECT_TRUE(PixelsFor(header->width, row.imageWidth)) << header->width << " pixels wide";
    EXPECT_TRUE(PixelsFor(header->height, row.imageHeight)) << header->height << " pixels high";
    EXPECT_EQ(image.size(), header->ImageBytes()) << "the image is cut short";
  }
}

// A scanner without a mode option, known by its recorded listing
// (testsupport/recorded/canon630u.txt: a user's canon630u, kept as test
// data by marschap/gscan2pdf on GitHub), its scans made by SANE's test
// device, which is left in grey.
class RecordedScannerScanTest : public ScanTest {
 protected:
  void SetUp() override {
    ScanTest::SetUp();
    testsupport::RecordScanner(SaneDir(), "canon630u", "canon630u.txt");
    form->ScanName->SetText("canon630u");
  }
};

TEST_F(RecordedScannerScanTest, ANoModeScannerScansColourAsItScansAndRefusesGrey) {
  Scan();
  EXPECT_TRUE(messages.events.empty()) << messages.events[0].text;
  const std::string script = testsupport::ReadFile(Script());
  EXPECT_NE(script.find("\r\nscanimage -d canon630u -l 0 -t 0 -x 100 -y 50 --resolution 100 > " +
                        testsupport::Os2(Output()) + "\r\n"),
            std::string::npos)
      << script;
  const cmdproc::PnmHeaderResult read = cmdproc::ReadPnmHeader(testsupport::ReadFile(Output()));
  const auto* header = std::get_if<cmdproc::PnmHeader>(&read);
  ASSERT_NE(header, nullptr) << "no PNM image";
  EXPECT_EQ(header->kind, Kind::Gray) << "the device's one mode";

  fs::remove(Output());
  fs::remove(Script());
  form->ModeGroup->Buttons()[1]->setChecked(true);
  Scan();
  EXPECT_EQ(messages.events,
            (std::vector<testsupport::ScriptedMessages::Event>{
                {"Scanner canon630u has no mode setting: it scans in its one mode, whatever is chosen - choose Colour "
                 "to scan with it",
                 platform::MessageKind::Error, platform::MessageButtons::Ok}}));
  EXPECT_FALSE(fs::exists(Script()));
  EXPECT_FALSE(fs::exists(Output()));
}

}  // namespace
}  // namespace morvid
