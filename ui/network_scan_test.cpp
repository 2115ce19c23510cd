// Scanning from another machine through SANE's own network engine: a real
// saned, alone in a private network namespace, exports SANE's test device,
// and the window scans from it through the net backend, by the device's
// network name and by a short alias of a name too long for the field.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "testsupport/private_network.h"
#include "testsupport/run_program.h"
#include "testsupport/saned_server.h"
#include "testsupport/scoped_environment.h"
#include "ui/scan_fixture.h"

namespace morvid {
namespace {

namespace fs = std::filesystem;

struct ConfigFile {
  const char* name;
  const char* text;
};

void WriteConfigDir(const fs::path& directory, std::initializer_list<ConfigFile> files) {
  fs::create_directories(directory);
  for (const ConfigFile& file : files) std::ofstream(directory / file.name) << file.text;
}

class NetworkScanTest : public ScanTest {
 protected:
  void SetUp() override {
    ScanTest::SetUp();
    if (const auto why = testsupport::EnterPrivateNetwork())
      GTEST_SKIP() << "Skipped: the network scan runs saned in a network of its own, and " << *why;
    // The server machine: saned lets in only the loopback addresses and
    // exports the test backend, whose one device shows a grid (unlike the
    // solid black of a default test device) and is also known by a long
    // name.
    WriteConfigDir(ServerConfig(), {{"saned.conf", "127.0.0.1\n[::1]\n"},
                                    {"dll.conf", "test\n"},
                                    {"dll.aliases", "alias second-floor-flatbed test:0\n"},
                                    {"test.conf", "number_of_devices 1\ntest-picture \"Grid\"\n"}});
    // The client machine: only the net backend, and a short name for the
    // long one. The server is named by its address: a bare Debian root has
    // no /etc/hosts to say what localhost is, and an address cannot lead
    // off the machine.
    WriteConfigDir(ClientConfig(), {{"dll.conf", "net\n"},
                                    {"net.conf", "127.0.0.1\n"},
                                    {"dll.aliases", "alias office net:127.0.0.1:second-floor-flatbed\n"}});

    server_.emplace(ServerConfig(), SanedLog());
    ASSERT_TRUE(server_->WaitUntilListening(std::chrono::seconds(20))) << testsupport::ReadFile(SanedLog());
    environment_->Set("DBUS_SYSTEM_BUS_ADDRESS", testsupport::NoSystemBus(Directory()));
    environment_->Set("SANE_CONFIG_DIR", ClientConfig());  // inherited by the scan session
  }

  void TearDown() override {
    server_.reset();
    environment_.reset();
    ScanTest::TearDown();
  }

  // What `scanimage -d test:0` makes on the server machine itself.
  [[nodiscard]] std::string ServerScan(const std::vector<std::string>& options) {
    setenv("SANE_CONFIG_DIR", ServerConfig().c_str(), 1);
    std::vector<std::string> arguments{"-d", "test:0"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const testsupport::Outcome scan =
        testsupport::RunProgram(fs::path(MORVID_TEST_BIN_DIR) / "scanimage.exe", arguments, Directory());
    setenv("SANE_CONFIG_DIR", ClientConfig().c_str(), 1);
    EXPECT_EQ(scan.status, 0) << scan.err;
    return scan.out;
  }

  [[nodiscard]] fs::path SanedLog() const { return Directory() / "saned.log"; }

 private:
  [[nodiscard]] fs::path ServerConfig() const { return Directory() / "server sane.d"; }
  [[nodiscard]] fs::path ClientConfig() const { return Directory() / "client sane.d"; }

  std::optional<testsupport::SanedServer> server_;
  std::optional<testsupport::ScopedEnvironment> environment_{std::in_place};
};

TEST_F(NetworkScanTest, EveryNameOfTheServersDeviceGivesTheServersImage) {
  const std::string expected =
      ServerScan({"--mode", "color", "-l", "0", "-t", "0", "-x", "100", "-y", "50", "--resolution", "100"});
  ASSERT_FALSE(expected.empty());
  const struct {
    const char* rule;
    const char* scannerName;
  } rows[] = {
      {"the net backend's name, server and device, just fits the field", "net:127.0.0.1:test:0"},
      {"an alias fits a network name longer than the field keeps", "office"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rule);
    fs::remove(Output());  // no overwrite question
    form->ScanName->selectAll();
    QTest::keyClicks(form->ScanName, row.scannerName);
    Scan();
    ASSERT_TRUE(messages.events.empty()) << messages.events[0].text;
    const std::string image = testsupport::ReadFile(Output());
    EXPECT_EQ(image.size(), expected.size()) << "saned said:\n" << testsupport::ReadFile(SanedLog());
    EXPECT_TRUE(image == expected) << "the image is not the server's";
  }
}

}  // namespace
}  // namespace morvid
