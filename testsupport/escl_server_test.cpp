// The driverless scanners as Debian's airscan backend sees them through the
// real scanimage, in a network of the test's own: the three devices under
// their short names, each platen, mode list and resolution list as its
// capabilities describe it, and in every mode airscan offers a whole page
// of the size asked, cut from the server's own picture.
#include "testsupport/escl_server.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "cmdproc/scan/pnm_header.h"
#include "testsupport/run_program.h"
#include "testsupport/saned_server.h"
#include "testsupport/temp_directory.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;
using Kind = cmdproc::PnmHeader::Kind;

// Gives each test a temporary folder, a server that is already listening, a client configuration
// for that server's port, and environment variables that scanimage reads.
class EsclServerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Skipping inside SetUp leaves directory_ empty; TearDown still runs and checks for that.
    if (const auto why = WhyNoDriverlessScanners()) GTEST_SKIP() << *why;
    directory_ = MakeTempDirectory("morvid escl ");
    server_.emplace(Log());
    // On failure, the server's log is printed to show why it never reported a port.
    ASSERT_TRUE(server_->WaitUntilListening(std::chrono::seconds(20))) << ReadFile(Log());
    WriteEsclClientConfig(directory_ / "sane.d", server_->Port());
    // The last argument, 1, overwrites any value already set, such as one left by an earlier test
    // in the same process.
    setenv("SANE_CONFIG_DIR", (directory_ / "sane.d").c_str(), 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", NoSystemBus(directory_).c_str(), 1);
  }

  void TearDown() override {
    // The server is destroyed first, so it is killed before the folder holding its log is removed.
    server_.reset();
    if (!directory_.empty()) fs::remove_all(directory_);
  }

  [[nodiscard]] Outcome Scanimage(const std::vector<std::string>& arguments) const {
    // scanimage runs with the test's temporary folder as its working directory.
    return RunProgram(fs::path(MORVID_TEST_BIN_DIR) / "scanimage.exe", arguments, directory_);
  }

  [[nodiscard]] fs::path Log() const { return directory_ / "escl.log"; }

 private:
  fs::path directory_;
  std::optional<EsclServer> server_;
};

TEST_F(EsclServerTest, ScanimageKnowsEachDeviceByAShortNameWithItsPlatenModesAndResolutions) {
  const Outcome list = Scanimage({"-L"});
  ASSERT_EQ(list.status, 0) << list.err;
  const struct {
    const char* device;
    std::vector<const char*> options;  // as scanimage -A shows them
  } rows[] = {
      {kEsclMfp,
       {"--resolution 75|100|150|200|300|600dpi ", "--mode Color|Gray ", "-x 0..215.9mm ", "-y 0..297.011mm "}},
      {kEsclPhoto,
       {"--resolution 75|100|150|200|300|600|1200dpi ", "--mode Color|Gray ", "-x 0..215.9mm ", "-y 0..297.011mm "}},
      {kEsclPocket,
       {"--resolution 75|100|150|200|300|600dpi ", "--mode Color|Gray ", "-x 0..199.983mm ", "-y 0..199.983mm "}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.device);
    const std::string name = row.device;
    // These are the limits of the scanner name field.
    EXPECT_LE(name.size(), 20U) << "the scanner name field holds 20 characters";
    EXPECT_EQ(name.find(' '), std::string::npos) << "the scanner name field holds one word";
    // scanimage -L prints each device as "device `NAME'".
    EXPECT_NE(list.out.find("device `" + name + "'"), std::string::npos) << list.out;
    const Outcome options = Scanimage({"-d", name, "-A"});
    ASSERT_EQ(options.status, 0) << options.err << ReadFile(Log());
    for (const char* option : row.options) EXPECT_NE(options.out.find(option), std::string::npos) << options.out;
  }
}

// Expected sizes are millimetres / 25.4 * dpi, rounded to the nearest pixel. For example, 50 x 40
// mm at 100 dpi is 196.85 x 157.48, giving 197 x 157, and 60 x 30 mm at 75 dpi is 177.17 x 88.58,
// giving 177 x 89. The offset row, -t 200 -y 97, ends at 297 mm.
TEST_F(EsclServerTest, EveryModeOfEveryDeviceGivesTheWholePageAsked) {
  const struct {
    const char* rule;
    const char* device;
    const char* mode;
    const char* area;  // scanimage's options; none: the whole platen
    int dpi;
    Kind kind;
    int width;
    int height;
  } rows[] = {
      {"colour from the corner", kEsclMfp, "Color", "-x 50 -y 40", 100, Kind::Color, 197, 157},
      {"grey, upright", kEsclMfp, "Gray", "-x 40 -y 50", 100, Kind::Gray, 157, 197},
      {"a wide strip", kEsclPhoto, "Color", "-x 100 -y 20", 100, Kind::Color, 394, 79},
      {"an offset strip down to the platen's foot", kEsclPhoto, "Gray", "-l 100 -t 200 -x 20 -y 97", 100, Kind::Gray,
       79, 382},
      {"the whole small platen", kEsclPocket, "Color", "", 100, Kind::Color, 787, 787},
      {"another resolution", kEsclPocket, "Gray", "-x 60 -y 30", 75, Kind::Gray, 177, 89},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.device) + " " + row.mode + ": " + row.rule);
    std::vector<std::string> arguments{"-d", row.device, "--mode", row.mode, "--resolution", std::to_string(row.dpi)};
    std::istringstream area(row.area);
    // The area is split on whitespace into separate arguments, so an empty area adds none and
    // scanimage uses the whole platen.
    for (std::string word; area >> word;) arguments.push_back(word);
    const Outcome scan = Scanimage(arguments);
    ASSERT_EQ(scan.status, 0) << scan.err << ReadFile(Log());
    const cmdproc::PnmHeaderResult read = cmdproc::ReadPnmHeader(scan.out);
    const auto* header = std::get_if<cmdproc::PnmHeader>(&read);
    ASSERT_NE(header, nullptr) << scan.out.substr(0, 40);
    EXPECT_EQ(header->kind, row.kind);
    EXPECT_EQ(header->width, static_cast<std::uint64_t>(row.width));
    EXPECT_EQ(header->height, static_cast<std::uint64_t>(row.height));
    // The output length must equal what ImageBytes computes from the header, so a page cut short
    // or padded fails here.
    ASSERT_EQ(scan.out.size(), header->ImageBytes());
    // The last pixel is the server's, not airscan's padding of a page too small.
    const auto sample = [&](std::size_t fromEnd) {
      // Going through unsigned char makes bytes above 127 compare as 128 to 255 rather than as
      // negative values.
      return int{static_cast<unsigned char>(scan.out[scan.out.size() - fromEnd])};
    };
    // The server's pattern puts (x + y) mod 256 in a grey pixel and (x, y, x + y) mod 256 in a
    // colour pixel. For example, the 197 x 157 colour page ends with 196, 156 and 352 mod 256 =
    // 96.
    const int right = row.width - 1, bottom = row.height - 1;
    // This last byte is the grey value, or the blue value in colour; both are (x + y) mod 256.
    EXPECT_EQ(sample(1), (right + bottom) % 256);
    if (row.kind == Kind::Color) {
      EXPECT_EQ(sample(3), right % 256);
      EXPECT_EQ(sample(2), bottom % 256);
    }
  }
}

}  // namespace
}  // namespace testsupport
