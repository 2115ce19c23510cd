// Asking SANE for its devices through the real scanimage, with SANE's test
// backend switched on in a configuration of the test's own, and a program
// that never finishes its list.
#include "cmdproc/scan/device_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "testsupport/temp_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using cmdproc::DeviceListing;

// dll.conf in a folder of the test's own names only the test backend, so the devices listed do not
// depend on the machine.
class DeviceListTest : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = testsupport::MakeTempDirectory("morvid devices ");
    std::ofstream(directory_ / "dll.conf") << "test\n";
    setenv("SANE_CONFIG_DIR", directory_.c_str(), 1);
  }
  // Undoes SetUp's environment change before the folder goes, so later tests see no
  // SANE_CONFIG_DIR.
  void TearDown() override {
    unsetenv("SANE_CONFIG_DIR");
    fs::remove_all(directory_);
  }

  fs::path directory_;
  // The scanimage built beside the tests, not one found along PATH.
  const std::string scanimage_ = fs::path(MORVID_TEST_BIN_DIR) / "scanimage.exe";
};

// The test backend lists these two devices in this order.
TEST_F(DeviceListTest, TheRealScanimageListsTheTestDevices) {
  const DeviceListing listing = cmdproc::ListDevices(scanimage_, 30s);
  EXPECT_EQ(listing.outcome, DeviceListing::Outcome::Listed);
  const std::vector<cmdproc::ListedDevice> expected{{"test:0", "Noname frontend-tester virtual device"},
                                                    {"test:1", "Noname frontend-tester virtual device"}};
  EXPECT_EQ(listing.devices, expected);
}

// The script prints one device line and then waits on a sleep, so it only ends when the 300 ms
// limit cuts it off. The line printed before the cut must still be read.
TEST_F(DeviceListTest, AListThatDoesNotEndIsCutOffWithWhatCameBefore) {
  const fs::path hanging = directory_ / "hanging-scanimage";
  // Inside the shell's double quotes, the escaped backquote is printed as a literal character
  // instead of starting a command substitution.
  std::ofstream(hanging) << "#!/bin/sh\necho \"device \\`early:0' is a first device\"\nsleep 600 &\nwait\n";
  fs::permissions(hanging, fs::perms::owner_all);
  const DeviceListing listing = cmdproc::ListDevices(hanging, 300ms);
  EXPECT_EQ(listing.outcome, DeviceListing::Outcome::TimedOut);
  EXPECT_EQ(listing.devices, (std::vector<cmdproc::ListedDevice>{{"early:0", "first device"}}));
}

// A path that does not exist cannot start, so the outcome stays NotRun.
TEST_F(DeviceListTest, AMissingProgramIsNotRun) {
  EXPECT_EQ(cmdproc::ListDevices((directory_ / "none").string(), 1s).outcome, DeviceListing::Outcome::NotRun);
}

// The blank line, the other text and the line without " is a " are all passed over. A name full of
// brackets and colons is kept whole.
TEST(DeviceListTextTest, OnlyDeviceLinesAreRead) {
  EXPECT_EQ(cmdproc::ReadDeviceList("\nNo scanners were identified.\n"
                                    "device `net:[::1]:test:0' is a Noname frontend-tester virtual device\n"
                                    "device `odd' is a name' is a thing\n"
                                    "device `broken\n"),
            (std::vector<cmdproc::ListedDevice>{{"net:[::1]:test:0", "Noname frontend-tester virtual device"},
                                                {"odd' is a name", "thing"}}));
}

}  // namespace
