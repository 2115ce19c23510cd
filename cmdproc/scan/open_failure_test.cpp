// What a failed open tells the user, from scanimage's own error lines and
// the devices SANE lists.
#include "cmdproc/scan/open_failure.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The Scanner field keeps this many characters.
constexpr std::size_t ScannerField = 20;

using cmdproc::DeviceListing;
using cmdproc::OpenFailure;

// Ends every line with a newline, the last included, so the expected texts below end in one too.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A listing from a run of scanimage -L that finished, with these devices.
DeviceListing Listed(std::vector<cmdproc::ListedDevice> devices) {
  return {DeviceListing::Outcome::Listed, std::move(devices)};
}

// The report is found behind other output with CRLF line ends and is split at its last " failed:
// ", and another refusal's line yields nothing.
TEST(OpenFailureTest, ScanimagesReportIsFoundAmongItsOtherLines) {
  EXPECT_EQ(cmdproc::FindOpenFailure("Output format is not set, using pnm as a default.\r\n"
                                     "scanimage: open of device net:a:b failed: Invalid argument\r\nmore\n"),
            (OpenFailure{"net:a:b", "Invalid argument"}));
  EXPECT_EQ(cmdproc::FindOpenFailure("scanimage: open of device my failed: x failed: Error during device I/O"),
            (OpenFailure{"my failed: x", "Error during device I/O"}));
  EXPECT_EQ(cmdproc::FindOpenFailure("scanimage: setting of option --mode failed (Invalid argument)\n"), std::nullopt);
}

// "genesys:libusb:001:007" is 22 characters, over the 20 the Scanner field keeps, so its line gets
// the note. "Invalid argument" has no advice of its own, so the list is followed by the naming
// advice, in exactly this order.
TEST(OpenFailureTest, AUsbDeviceGetsTheListTheBareBackendNameAndTheAliasAdvice) {
  const auto text = Joined(cmdproc::OpenFailureAdvice(
      {"genesys:libusb:001:0", "Invalid argument"},
      Listed({{"genesys:libusb:001:007", "Canon LiDE 110 flatbed scanner"}, {"test:0", "Noname frontend-tester"}}), ScannerField));
  EXPECT_EQ(text,
            "scanimage could not open the scanner \"genesys:libusb:001:0\": Invalid argument.\n"
            "The devices SANE can see (scanimage -L):\n"
            "  genesys:libusb:001:007  Canon LiDE 110 flatbed scanner  (longer than the Scanner field: use "
            "\"genesys\", or give it an alias)\n"
            "  test:0  Noname frontend-tester\n"
            "\"genesys:libusb:001:0\" is the start of the device \"genesys:libusb:001:007\": the Scanner field keeps "
            "20 characters.\n"
            "Type \"genesys\" as the Scanner: the backend's bare name opens its first device, and finds it again when "
            "it is plugged in anew, which changes the numbers in \"genesys:libusb:001:007\".\n"
            "A device name longer than 20 characters is used through a short SANE alias: a line \"alias office "
            "DEVICE\" in SANE's dll.aliases (/etc/sane.d/dll.aliases for all users; for yourself, dll.aliases in a "
            "folder of your own named by SANE_CONFIG_DIR=FOLDER: with the closing colon), then \"office\" as the "
            "Scanner name.\n");
}

// Each row needs its expected text in the advice and its notExpected text absent from it, so each
// server answer and the listing note are checked against the others.
TEST(OpenFailureTest, ANetDeviceSaysWhatToCheckForWhatTheServerDid) {
  struct Row {
    const char* rule;
    OpenFailure failure;
    DeviceListing listing;
    std::string expected;  // in the advice
    std::string notExpected;
  };
  // The first row's listing has no "net:localhost:" device, so the note appears; the second and
  // fourth rows list a device of their host, the fourth with its brackets kept, so it does not.
  const Row rows[] = {
      {"no server: what to check, and nothing listed of it",
       {"net:localhost:test:0", "Error during device I/O"},
       Listed({{"test:0", "Noname frontend-tester"}}),
       "The scanner server localhost could not be reached: no saned answers there, the connection was refused, or "
       "the name localhost is not known. Check that saned runs on the scanner's machine (on Debian: systemctl "
       "status saned.socket) and that its saned.conf lets this machine in; that localhost is named in this "
       "machine's net.conf (/etc/sane.d/net.conf, or net.conf in the folder named by SANE_CONFIG_DIR); and that no "
       "firewall between the two machines blocks TCP port 6566, saned's port, or the data connection it opens.\n"
       "The net backend lists no device of localhost.\n",
       "answers, but"},
      {"a server without the device",
       {"net:localhost:nosuch:0", "Invalid argument"},
       Listed({{"net:localhost:test:0", "Noname frontend-tester"}}),
       "The scanner server localhost answers, but has no device \"nosuch:0\".",
       "lists no device of"},
      {"a server that keeps this machine out",
       {"net:office:epson2:libusb:001:004", "Access to resource has been denied"},
       Listed({}),
       "The scanner server office does not let this machine in: its saned.conf",
       "could not be reached"},
      {"an IPv6 server in brackets",
       {"net:[::1]:test:0", "Error during device I/O"},
       Listed({{"net:[::1]:test:0", "Noname frontend-tester"}}),
       "The scanner server [::1] could not be reached",
       "lists no device of"},
  };
  // Rows whose failure lists devices expect the list block to come right after the reason's
  // advice.
  for (const Row& row : rows) {
    // Names the failing row in the report, since all rows share one loop.
    SCOPED_TRACE(row.rule);
    const std::string text = Joined(cmdproc::OpenFailureAdvice(row.failure, row.listing, ScannerField));
    // The whole advice is printed on failure, to show what came out instead.
    EXPECT_NE(text.find(row.expected), std::string::npos) << text;
    EXPECT_EQ(text.find(row.notExpected), std::string::npos) << text;
  }
}

// Exact texts: a local scanner that was denied or busy gets no list, while a busy one behind a
// server and one with an I/O error get the list but no naming advice.
TEST(OpenFailureTest, AScannerThatWasFoundAndFailedIsToldWhatToDoForWhatSaneSaid) {
  struct Row {
    const char* rule;
    OpenFailure failure;
    std::string expected;  // the advice under the first line
    bool listed;           // the devices SANE sees belong in it
  };
  // One listing for every row; its device name is 21 characters, so its list line carries the
  // note.
  const DeviceListing listing = Listed({{"epson2:libusb:001:004", "Epson GT-1500 flatbed scanner"}});
  const std::string list = "The devices SANE can see (scanimage -L):\n"
                           "  epson2:libusb:001:004  Epson GT-1500 flatbed scanner  (longer than the Scanner field: use "
                           "\"epson2\", or give it an alias)\n";
  const Row rows[] = {
      {"denied: the groups, and how to tell that it is the permissions",
       {"epson2:libusb:001:004", "Access to resource has been denied"},
       "This user may not use the scanner's device. On Debian a scanner belongs to the group \"scanner\" (some USB "
       "devices to \"lp\"): add yourself to it (sudo adduser $USER scanner), then log out and in again, since a new "
       "group counts only from the next login. If \"sudo scanimage -L\" lists the scanner and \"scanimage -L\" does "
       "not, it is the permissions.\n",
       false},
      {"busy: another program holds it",
       {"epson2", "Device busy"},
       "Another program holds the scanner: another scan program, or a saned serving it to the network (on a network "
       "scanner, another computer or the scanner's own panel). Close it or wait until its scan has ended, then scan "
       "again.\n",
       false},
      {"busy behind a server: busy as well, and what the server serves",
       {"net:office:epson2", "Device busy"},
       "Another program holds the scanner: another scan program, or a saned serving it to the network (on a network "
       "scanner, another computer or the scanner's own panel). Close it or wait until its scan has ended, then scan "
       "again.\n" + list,
       true},
      {"an I/O error: cable, power or network, and whether SANE still sees it, but no other name",
       {"epson2", "Error during device I/O"},
       "The scanner did not answer: check its cable or its network connection and that it is switched on; a USB "
       "scanner may need to be plugged in again.\n" + list,
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    // ListsDevices is checked on its own, next to the text that shows its effect.
    EXPECT_EQ(cmdproc::ListsDevices(row.failure), row.listed);
    const std::string text = Joined(cmdproc::OpenFailureAdvice(row.failure, listing, ScannerField));
    // Equality rather than a search, so any extra line after the expected advice fails the row.
    EXPECT_EQ(text, "scanimage could not open the scanner \"" + row.failure.device + "\": " + row.failure.reason +
                        ".\n" + row.expected);
  }
}

// A listing cut short by the time limit still prints what it got, under its own heading; one that
// ran and found nothing says so.
TEST(OpenFailureTest, AListThatCameLateOrNotAtAllIsSaid) {
  const auto late = Joined(cmdproc::OpenFailureAdvice(
      {"x", "Invalid argument"}, {DeviceListing::Outcome::TimedOut, {{"test:0", "Noname frontend-tester"}}}, ScannerField));
  EXPECT_NE(late.find("scanimage -L did not finish in time (a server named in net.conf that does not answer can hold "
                      "it up); the devices it listed before that:\n  test:0  Noname frontend-tester\n"),
            std::string::npos)
      << late;
  // A listing that ran and found no device at all.
  const auto none = Joined(cmdproc::OpenFailureAdvice({"x", "Invalid argument"}, Listed({}), ScannerField));
  EXPECT_NE(none.find("SANE sees no device at all (scanimage -L lists none).\n"), std::string::npos) << none;
}

// Escape, bell and the byte 0x9b in SANE's names and reasons must not reach the terminal as they
// are.
TEST(OpenFailureTest, NamesFromAServerCannotSteerTheTerminal) {
  const auto text = Joined(cmdproc::OpenFailureAdvice({"net:h\x1b[2J:x", "Error\x07"},
                                                      Listed({{"net:h:\x1b]0;t\x07", "\x9b""31m"}}), ScannerField));
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_EQ(text.find('\x07'), std::string::npos);
  EXPECT_EQ(text.find('\x9b'), std::string::npos);
  // They are shown in visible form instead, as VisibleText writes them: escape as ^[, bell as ^G
  // and 0x9b as \x9b.
  EXPECT_NE(text.find("net:h:^[]0;t^G  \\x9b31m"), std::string::npos) << text;
}

}  // namespace
