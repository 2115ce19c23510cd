/*
 * Tests the scanner-naming core with table-driven gtest cases, building from the parts up.
 * ReadSaneDevices parses scanimage's separator-delimited listing. FitsScannerField and
 * ShortNameFor pick a name the Scanner field can hold. ReadAirscanDevices and AliasTarget decide
 * what an alias can open, and ReadAliasFile, ComposeAliasFile and AliasNames must round-trip the
 * dll.aliases text. RebindMoved and OfferScanners are then checked on top of these, sharing the
 * device constants and the airscan.conf text defined near the top; the last OfferScanners test
 * runs a hostile listing through the whole chain and checks the written file line by line.
 */
#include "core/scanner_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/sane_devices.h"
#include "core/scanner_offers.h"
#include "core/script_entry_checks.h"
#include "text/text.h"

namespace morvid {
namespace {

// One record as scanimage writes it with DeviceListFormat. Built by
// appending, as a literal "\x1f" runs on into the hex digits after it.
std::string Record(std::string_view name, std::string_view vendor, std::string_view model, std::string_view type) {
  // A record opens with a group separator, its four fields are parted by unit separators, and it
  // closes with a record separator. Rows that need a malformed record write those bytes themselves
  // instead of calling this.
  return std::string("\x1d").append(name).append("\x1f").append(vendor).append("\x1f").append(model).append(
      "\x1f").append(type).append("\x1e");
}

// Reduces parsed devices to their names, in listing order, so a row need only state which records
// survived, not every field of each.
std::vector<std::string> Names(const std::vector<SaneDevice>& devices) {
  std::vector<std::string> names;
  for (const SaneDevice& device : devices) names.push_back(device.name);
  return names;
}

// These three differ only in the USB address, as one scanner replugged would. The rebinding and
// numbering tests rely on backend, vendor and model matching exactly between them.
const SaneDevice Lide{"genesys:libusb:006:003", "Canon", "LiDE 100", "flatbed scanner"};
const SaneDevice LideReplugged{"genesys:libusb:006:004", "Canon", "LiDE 100", "flatbed scanner"};
const SaneDevice LideThird{"genesys:libusb:006:005", "Canon", "LiDE 100", "flatbed scanner"};
// Its name already fits the Scanner field, so it is the case where no alias should be made.
const SaneDevice TestDevice{"test:0", "Noname", "frontend-tester", "virtual device"};
// One network scanner as airscan, escl and its maker's backend list it.
const SaneDevice EpsonAirscan{"airscan:e0:EPSON DS-780N", "EPSON", "DS-780N", "ADF scanner"};
// The escl name carries the address and runs past 20 characters, so it needs a short name, and it
// is the listing that changes whenever the address does.
const SaneDevice EpsonEscl{"escl:http://192.168.1.20:80", "EPSON", "DS-780N", "flatbed scanner"};
// The maker's backend writes the vendor in another case, yet the OneEntryForEachScanner rows still
// expect this device and the escl one to be offered as one scanner.
const SaneDevice EpsonMaker{"epsonds:net:192.168.1.20", "Epson", "DS-780N", "ADF scanner"};

// The entry ReadAliasFile gives for NamesBlock below. The listed name and the target are the same,
// as the device name has no blank to work around.
const KeptScanner LideKept{"LiDE100", Lide.name, Lide.name, "Canon", "LiDE 100"};

// Its [devices] section gives one eSCL and one WSD device by hand, so AliasTarget can build an
// address target for either. The line under [options] lies outside that section.
constexpr std::string_view AirscanConf =
    "[options]\n"
    "discovery = enable\n"
    "[devices]\n"
    "\"EPSON DS-780N\" = http://192.168.1.20:80/eSCL\n"
    "\"Office MFP\" = http://192.168.1.30:5358/WSDScanner, WSD\n";

// Text between records, like backend errors mixed into the capture, must be skipped, while every
// whole record around it is still read, in order.
TEST(ReadSaneDevices, RealListingBetweenBackendMessages) {
  // A backend's complaints on standard error land between the records.
  const std::string listing = "[bjnp] create_broadcast_socket: ERROR - bind socket to local address failed\n" +
                              Record(Lide.name, Lide.vendor, Lide.model, Lide.type) +
                              "[sanei_usb] libusb_get_config_descriptor: could not access\n" +
                              Record(EpsonAirscan.name, EpsonAirscan.vendor, EpsonAirscan.model, EpsonAirscan.type) +
                              Record(TestDevice.name, TestDevice.vendor, TestDevice.model, TestDevice.type) + "\n";
  EXPECT_EQ(ReadSaneDevices(listing), (std::vector<SaneDevice>{Lide, EpsonAirscan, TestDevice}));
}

// Each row puts one malformed record before a good test:1 record, so the expected names show the
// bad one was dropped without losing its neighbour.
TEST(ReadSaneDevices, PassesOverWhatIsNotAWholeRecord) {
  const std::string whole = Record("test:1", "Noname", "frontend-tester", "virtual device");
  struct Row {
    const char* rule;
    std::string listing;
    std::vector<std::string> names;
  };
  // The 255- and 300-byte rows bound the name length the reader accepts, and the last row shows
  // that identical records collapse to one device.
  const Row rows[] = {
      {"a record without its start is a message", "test:0\x1fN\x1fM\x1fT\x1e" + whole, {"test:1"}},
      {"a listing cut short ends without its last record", whole + "\x1dtest:0\x1fN\x1fM\x1fT", {"test:1"}},
      {"three fields", "\x1dtest:0\x1fN\x1fM\x1e" + whole, {"test:1"}},
      {"a unit separator inside the model makes five fields", Record("test:0", "N", "M\x1fX", "T") + whole,
       {"test:1"}},
      {"a record separator inside the vendor ends the record early",
       "\x1dtest:0\x1fNo\x1ename\x1fM\x1fT\x1e" + whole, {"test:1"}},
      {"a group separator inside a name starts the record again: what follows it is read as a record",
       "\x1dtest\x1dtest:1\x1fNoname\x1f" "frontend-tester\x1fvirtual device\x1e", {"test:1"}},
      {"no name", Record("", "N", "M", "T") + whole, {"test:1"}},
      {"a line end in a name", Record("test:0\nalias x y", "N", "M", "T") + whole, {"test:1"}},
      {"an escape sequence in the vendor", Record("test:0", "N\x1b]0;x\a", "M", "T") + whole, {"test:1"}},
      {"a DEL in the model", Record("test:0", "N", "M\x7f", "T") + whole, {"test:1"}},
      {"a C1 control in the type", Record("test:0", "N", "M", "T\xc2\x9b" "2J") + whole, {"test:1"}},
      {"a tab, the alias file's own separator", Record("test:0", "N\tX", "M", "T") + whole, {"test:1"}},
      {"a name longer than any backend makes", Record(std::string(300, 'x'), "N", "M", "T") + whole, {"test:1"}},
      {"255 bytes is still a name", Record(std::string(255, 'x'), "N", "M", "T"), {std::string(255, 'x')}},
      {"the same device twice is one", whole + whole, {"test:1"}},
  };
  for (const Row& row : rows) {
    // SCOPED_TRACE tags any failure below with the row's rule, since the loop would otherwise
    // report only the expression.
    SCOPED_TRACE(row.rule);
    EXPECT_EQ(Names(ReadSaneDevices(row.listing)), row.names);
  }
}

// The rows walk each way a name can fail: too long, split by a blank, a USB address a replug
// renumbers, read as an option by its leading '-', or holding a quote.
TEST(FitsScannerField, OnlyANameThatLastsAndIsOneWord) {
  struct Row {
    std::string_view name;
    bool fits;
  };
  // The two net:host rows sit at 20 and 21 characters, pinning the limit at ShortNameCapacity.
  const Row rows[] = {
      {"test:0", true},
      {"net:host:abcdefghijk", true},         // exactly 20
      {"net:host:abcdefghijkl", false},       // 21: the field cuts it
      {"gl:libusb:001:004", false},           // short, but a replug changes it
      {"pixma:04A91912_1A2B3C", false},       // 21
      {"pixma:04A9190D", true},               // a serial number stays
      {"airscan:e0:HP 4100", false},          // a blank splits it
      {"-otest", false},                      // an option to scanimage
      {"test:0\"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FitsScannerField(row.name), row.fits);
  }
}

// The expected names trace ShortNameFor's steps: blanks dropped from the model, leading words
// dropped while it is too long, a cut to 20, then '-2', '-3' appended while a case-insensitive
// match is taken.
TEST(ShortNameFor, FromTheModelAtMost20AndUnique) {
  struct Row {
    const char* rule;
    SaneDevice device;
    std::set<std::string> taken;
    std::string_view name;
  };
  // Worked numbers: "Office MFP 4100 Front Desk" without blanks is 22 characters, so "Office"
  // goes, leaving 16. In the numbered long row the base is cut to 18 characters so that 18 + 2 for
  // "-2" still makes 20.
  const Row rows[] = {
      {"the model's blanks go", Lide, {}, "LiDE100"},
      {"the model's own hyphen stays", EpsonAirscan, {}, "DS-780N"},
      {"of a longer model, its last words, which tell it from its series",
       {"airscan:e0:x", "", "Office MFP 4100 Front Desk", ""}, {}, "MFP4100FrontDesk"},
      {"one long word is cut to 20", {"genesys:libusb:001:002", "Canon", "CanoScanLiDE400FlatbedScanner", ""}, {},
       "CanoScanLiDE400Flatb"},
      {"taken, ignoring case: SANE's names and a file's differ only in case", Lide, {"lide100"}, "LiDE100-2"},
      {"the next number when that is taken too", Lide, {"LiDE100", "LIDE100-2"}, "LiDE100-3"},
      {"a numbered name still fits 20",
       {"genesys:libusb:001:002", "Canon", "CanoScanLiDE400FlatbedScanner", ""}, {"CanoScanLiDE400Flatb"},
       "CanoScanLiDE400Fla-2"},
      {"no leading '-' or '.', which would read as an option or a hidden name",
       {"genesys:libusb:001:002", "X", "-.-o Scan", ""}, {}, "oScan"},
      {"a model of no usable letters falls back to the backend",
       {"airscan:e0:\xe6\x97\xa5\xe6\x9c\xac", "", "\xe6\x97\xa5\xe6\x9c\xac", ""}, {}, "airscan"},
      {"no model at all", {"genesys:libusb:001:002", "Canon", "", ""}, {}, "genesys"},
      {"the backend taken too", {"airscan:e1:x y", "", "", ""}, {"airscan"}, "airscan-2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    EXPECT_EQ(ShortNameFor(row.device, row.taken), row.name);
  }
}

// Only lines inside [devices] count, and only an http or https address with no blank or quote
// whose protocol is absent, escl or WSD. Comments, "disable" and other schemes or protocols give
// nothing.
TEST(ReadAirscanDevices, TakesTheDevicesSectionOnly) {
  const std::string_view conf =
      "[options]\n"
      "\"Not a device\" = http://10.0.0.9/eSCL\n"  // another section
      "[devices]\n"
      "# \"Commented\" = http://10.0.0.8/eSCL\n"
      "; \"Also commented\" = http://10.0.0.8/eSCL\n"
      "\"EPSON DS-780N\" = http://192.168.1.20:80/eSCL\n"
      "  \"Office MFP\"  =  http://192.168.1.30:5358/WSDScanner ,  WSD  \n"
      "Unquoted = https://10.0.0.7/eSCL, escl\n"
      "\"Turned off\" = disable\n"                    // airscan's way to hide a found device
      "\"Not web\" = ftp://10.0.0.6/eSCL\n"
      "\"Other protocol\" = http://10.0.0.5/eSCL, ipp\n"
      "\"Blank in address\" = http://10.0.0.4/e SCL\n"  // an alias ends at a blank
      "\"Quote in address\" = http://10.0.0.3/\"x\n"
      "[debug]\n"
      "\"After\" = http://10.0.0.2/eSCL\n";
  // The WSD entry comes out lower-case and trimmed, an absent protocol reads as escl, and the
  // [debug] header closes [devices], so the line after it is dropped.
  EXPECT_EQ(ReadAirscanDevices(conf),
            (AirscanEntries{{"EPSON DS-780N", {"escl", "http://192.168.1.20:80/eSCL"}},
                            {"Office MFP", {"wsd", "http://192.168.1.30:5358/WSDScanner"}},
                            {"Unquoted", {"escl", "https://10.0.0.7/eSCL"}}}));
}

// A name without a blank is its own target. An airscan name with blanks maps only when [devices]
// holds the part after its second colon, giving airscan:PROTOCOL:SHORT:URL; a quote or '#'
// anywhere in the name gives no target at all.
TEST(AliasTarget, WhatAnAliasCanOpen) {
  const AirscanEntries airscan = ReadAirscanDevices(AirscanConf);
  struct Row {
    const char* rule;
    std::string_view name;
    std::string_view shortName;
    std::optional<std::string> target;
  };
  const Row rows[] = {
      {"a name without blanks opens as it is", Lide.name, "LiDE100", Lide.name},
      {"airscan's name with blanks, given by hand: its address", EpsonAirscan.name, "DS-780N",
       "airscan:escl:DS-780N:http://192.168.1.20:80/eSCL"},
      {"the same for WSD", "airscan:w1:Office MFP", "Office", "airscan:wsd:Office:http://192.168.1.30:5358/WSDScanner"},
      {"an airscan name found on the network: no address to open", "airscan:e2:Canon MF740C", "MF740C",
       std::nullopt},
      {"another backend's name with blanks", "net:lan:Office MFP", "Office", std::nullopt},
      {"a quote would start a quoted name", "gen\"x:libusb:001:002", "x", std::nullopt},
      {"SANE ends an alias line at its first '#'", "gen#x:libusb:001:002", "x", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    EXPECT_EQ(AliasTarget({std::string(row.name), "V", "M", "T"}, row.shortName, airscan), row.target);
  }
}

// A file as Morvid leaves it: the user's lines as they stand, a copy of the
// system's file, and Morvid's names.
constexpr std::string_view UserLines =
    "# my scanners\n"
    "alias Flatbed genesys:libusb:001:002\n"
    "  alias\tOffice   net:lan:pixma  \n"
    "\n"
    "hide v4l:/dev/video0\n"
    "# <<< Morvid, outside a block, is the user's own\n"
    "# Morvid scanner: test:0\tNoname\tfrontend-tester\n"
    "alias Tester test:0\n";
// These are the system lines the copy block repeats: a composed text must hold them between
// CopyHeader and the end marker.
constexpr std::string_view SystemAliases = "# system\nalias Sys test:1\n";
constexpr std::string_view SystemFile = "/etc/sane.d/dll.aliases";
// It is the copy block's opening line, built from copiedFrom, and the tests join it by hand to
// state ComposeAliasFile's exact output.
constexpr std::string_view CopyHeader =
    "# >>> Morvid: a copy of /etc/sane.d/dll.aliases, which SANE does not read while this file is here\n";
// ComposeAliasFile writes this for LideKept: start marker, a tab-separated comment of listed name,
// vendor and model, the alias line of short name and target, then the end marker.
constexpr std::string_view NamesBlock =
    "# >>> Morvid's short scanner names: delete a name's two lines to remove it, or this block for all\n"
    "# Morvid scanner: genesys:libusb:006:003\tCanon\tLiDE 100\n"
    "alias LiDE100 genesys:libusb:006:003\n"
    "# <<< Morvid\n";

// Parts are joined with nothing between them, so each part must bring its own line ends.
std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text.append(part);
  return text;
}

// The user's lines, blank ones, tabs, a stray end marker and a names-style pair outside any block
// all land in ownLines unchanged. The copy block is dropped on reading and built again on
// composing.
TEST(AliasFile, TheUsersLinesStayByteForByte) {
  const std::string text = Joined({UserLines, CopyHeader, SystemAliases, "# <<< Morvid\n", NamesBlock});
  const AliasFile file = ReadAliasFile(text);
  EXPECT_EQ(file.ownLines, (std::vector<std::string>{"# my scanners", "alias Flatbed genesys:libusb:001:002",
                                                     "  alias\tOffice   net:lan:pixma  ", "", "hide v4l:/dev/video0",
                                                     "# <<< Morvid, outside a block, is the user's own",
                                                     "# Morvid scanner: test:0\tNoname\tfrontend-tester",
                                                     "alias Tester test:0"}));
  EXPECT_EQ(file.kept, std::vector<KeptScanner>{LideKept});
  // The bytes match again only because SystemAliases is passed in once more; AliasFile holds no
  // copy of its own.
  EXPECT_EQ(ComposeAliasFile(file, SystemFile, SystemAliases), text);
}

// Each row reads a hand-edited text, checks which lines went to the user and which were kept, then
// checks that composing and reading again returns the same AliasFile.
TEST(AliasFile, HandEditsKeepTheUsersLines) {
  struct Row {
    const char* rule;
    std::string text;
    AliasFile read;
  };
  // The names block is rewritten with CR LF ends. The first row expects the reader to strip the CR
  // from Morvid's lines while a user line keeps its CR.
  std::string namesCrLf;
  for (const char c : NamesBlock) namesCrLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // With the copy's end marker deleted, its header is dropped and its alias line stays the user's,
  // while the names block after it is still read as kept.
  const Row rows[] = {
      {"lines ended CR LF stay so; ours are read whatever ended them",
       "alias Flatbed genesys:libusb:001:002\r\n" + namesCrLf, {{"alias Flatbed genesys:libusb:001:002\r"}, {LideKept}}},
      {"a copy whose end line was deleted takes no names of the block behind it",
       Joined({CopyHeader, "alias Sys test:1\n", NamesBlock}), {{"alias Sys test:1"}, {LideKept}}},
      {"a block whose end line was deleted is no block: the lines after its start stay the user's",
       "# >>> Morvid's short scanner names: delete a name's two lines to remove it, or this block for all\n"
       "alias Flatbed genesys:libusb:001:002\n",
       {{"alias Flatbed genesys:libusb:001:002"}, {}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    const AliasFile file = ReadAliasFile(row.text);
    EXPECT_EQ(file, row.read);
    EXPECT_EQ(ReadAliasFile(ComposeAliasFile(file, SystemFile, SystemAliases)), file);
  }
}

// Each compose replaces the copy block instead of adding a second one, and an empty copied text
// writes no copy block at all.
TEST(AliasFile, TheCopyIsRenewedNotDoubled) {
  const AliasFile file{.ownLines = {"alias Flatbed genesys:libusb:001:002"}, .kept = {LideKept}};
  const std::string first = ComposeAliasFile(file, SystemFile, SystemAliases);
  // The system's file changed since: the copy follows it.
  const std::string second = ComposeAliasFile(ReadAliasFile(first), SystemFile, "alias Sys2 test:2");
  EXPECT_EQ(second, Joined({"alias Flatbed genesys:libusb:001:002\n", CopyHeader, "alias Sys2 test:2\n",
                            "# <<< Morvid\n", NamesBlock}));
  EXPECT_EQ(ReadAliasFile(second), file);
  // The system's file is gone: so is the copy.
  EXPECT_EQ(ComposeAliasFile(ReadAliasFile(second), SystemFile, ""),
            Joined({"alias Flatbed genesys:libusb:001:002\n", NamesBlock}));
}

TEST(AliasFile, ACopiedMorvidFileStaysInsideTheCopy) {
  // The file SANE would read otherwise may be Morvid's own from another
  // folder: its names must keep working through the copy, without becoming
  // ours or ending our blocks early.
  const KeptScanner theirs{"Other", "genesys:libusb:002:009", "genesys:libusb:002:009", "Canon", "LiDE 210"};
  // A whole Morvid file from another folder, with its own names block, copy and markers, becomes
  // the text to copy.
  const std::string copied =
      ComposeAliasFile({.ownLines = {"alias Theirs test:1"}, .kept = {theirs}}, "/usr/etc/sane.d/dll.aliases",
                       "alias Sys test:0\n");
  const AliasFile file{.ownLines = {"# mine"}, .kept = {LideKept}};
  // Nested inside our copy block, the inner markers must neither close our block early nor make
  // the inner names ours.
  const std::string text = ComposeAliasFile(file, SystemFile, copied);
  EXPECT_EQ(ReadAliasFile(text), file);
  // AliasNames reads the whole text as SANE would, so names inside the copy, from the inner user
  // lines, inner copy and inner kept entry, count beside ours.
  EXPECT_EQ(AliasNames(text), (std::set<std::string>{"Theirs", "Sys", "Other", "LiDE100"}));
  // Composed again, the copy is one copy.
  EXPECT_EQ(ComposeAliasFile(ReadAliasFile(text), SystemFile, copied), text);
}

// Inside the names block a pair is kept only if both lines pass the checks a write applies. A
// failing pair goes to ownLines line for line, while the block's two markers are dropped.
TEST(AliasFile, ALineInOurBlockThatIsNoNameOfOursIsKeptAsTheUsers) {
  const std::string_view start =
      "# >>> Morvid's short scanner names: delete a name's two lines to remove it, or this block for all\n";
  struct Row {
    const char* rule;
    std::string_view pair;
  };
  // The over-long name has 21 letters, one past ShortNameCapacity.
  const Row rows[] = {
      {"a name past 20", "# Morvid scanner: test:0\tN\tM\nalias abcdefghijklmnopqrstu test:0\n"},
      {"a name that is an option", "# Morvid scanner: test:0\tN\tM\nalias -x test:0\n"},
      {"a quoted target", "# Morvid scanner: test:0\tN\tM\nalias T \"test:0\"\n"},
      {"a target that is a comment", "# Morvid scanner: test:0\tN\tM\nalias T #test:0\n"},
      {"a target SANE would cut at its '#'", "# Morvid scanner: test:0\tN\tM\nalias T test#0\n"},
      {"a third word", "# Morvid scanner: test:0\tN\tM\nalias T test:0 x\n"},
      {"a field short", "# Morvid scanner: test:0\tN\nalias T test:0\n"},
      {"an escape in the model", "# Morvid scanner: test:0\tN\tM\x1b[2J\nalias T test:0\n"},
      {"an alias without its comment", "alias T test:0\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    const AliasFile file = ReadAliasFile(Joined({"# mine\n", start, row.pair, "# <<< Morvid\n"}));
    // Each pair ends in '\n', so remove_prefix always moves past a whole line, and the loop ends
    // once the last line is taken.
    std::vector<std::string> own{"# mine"};
    for (std::string_view pair = row.pair; !pair.empty(); pair.remove_prefix(pair.find('\n') + 1))
      own.emplace_back(pair.substr(0, pair.find('\n')));
    EXPECT_EQ(file, (AliasFile{.ownLines = own, .kept = {}}));
  }
}

// A name is the second word of a line whose first word is exactly "alias", across blanks, tabs and
// a trailing CR. A quoted second word keeps its blanks, and comments, hide lines and "aliases"
// give nothing.
TEST(AliasNames, TheNamesSaneReads) {
  struct Row {
    const char* rule;
    std::string_view text;
    std::set<std::string> names;
  };
  const Row rows[] = {
      {"an alias line", "alias LiDE100 genesys:libusb:006:003\n", {"LiDE100"}},
      {"blanks and tabs around its words", "  alias \t Office\t net:lan:pixma  \r\n", {"Office"}},
      {"a tab after the word alias", "alias\tTabbed test:0\n", {"Tabbed"}},
      {"a quoted name, which may hold blanks", "alias \"Front Desk\" test:0\nalias \"Quoted\" test:1\n",
       {"Front Desk", "Quoted"}},
      {"comments and hidden devices name nothing", "# alias Old test:0\nhide test:1\naliases X test:2\n", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    EXPECT_EQ(AliasNames(row.text), row.names);
  }
}

// Each row starts from kept names and a listing. A name moves only when its device is gone and
// exactly one listed device of the same backend, vendor and model is held by no other name.
TEST(RebindMoved, OnlyTheOneScannerThatCanBeMeant) {
  const AirscanEntries airscan = ReadAirscanDevices(AirscanConf);
  const KeptScanner lide2Kept{"LiDE100-2", LideReplugged.name, LideReplugged.name, "Canon", "LiDE 100"};
  // Its target is the address form AliasTarget builds from AirscanConf, not its listed name.
  const KeptScanner epsonKept{"DS-780N", EpsonAirscan.name, "airscan:escl:DS-780N:http://192.168.1.20:80/eSCL",
                              "EPSON", "DS-780N"};
  // Built here as expected results: the USB entry moved to the replugged or third address, the
  // airscan entry listed under a new number, and one whose target points at an old address.
  KeptScanner lideMoved = LideKept;
  lideMoved.listedName = lideMoved.target = LideReplugged.name;
  KeptScanner lideMovedThird = LideKept;
  lideMovedThird.listedName = lideMovedThird.target = LideThird.name;
  KeptScanner epsonMoved = epsonKept;
  epsonMoved.listedName = "airscan:e1:EPSON DS-780N";
  KeptScanner epsonOldAddress = epsonKept;
  epsonOldAddress.target = "airscan:escl:DS-780N:http://192.168.1.99:80/eSCL";
  struct Row {
    const char* rule;
    std::vector<KeptScanner> kept;
    std::vector<SaneDevice> listed;
    std::vector<KeptScanner> after;
    std::vector<std::string> told = {};
  };
  // Listed under the short name itself, the device counts as still there, so the replugged one is
  // not taken. For airscan, a new number changes only listedName and gives a message, while a
  // changed configured address updates target silently.
  const Row rows[] = {
      {"plugged in again at another address", {LideKept}, {TestDevice, LideReplugged}, {lideMoved},
       {"Scanner LiDE100 is now genesys:libusb:006:004"}},
      {"two of that model: which one is not guessed", {LideKept}, {LideReplugged, LideThird}, {LideKept}},
      {"still listed", {LideKept}, {Lide, LideReplugged}, {LideKept}},
      {"listed under its short name, as SANE lists a device it has an alias for", {LideKept},
       {{"LiDE100", "Canon", "LiDE 100", "flatbed scanner"}, LideReplugged}, {LideKept}},
      {"the other of that model holds a name of its own", {LideKept, lide2Kept}, {LideReplugged, LideThird},
       {lideMovedThird, lide2Kept}, {"Scanner LiDE100 is now genesys:libusb:006:005"}},
      {"the same model through another backend is not this one", {LideKept},
       {{"net:host:genesys:libusb:006:004", "Canon", "LiDE 100", "flatbed scanner"}}, {LideKept}},
      {"nothing listed", {LideKept}, {}, {LideKept}},
      {"airscan's number changed: its address is opened again", {epsonKept},
       {{"airscan:e1:EPSON DS-780N", "EPSON", "DS-780N", "ADF scanner"}}, {epsonMoved},
       {"Scanner DS-780N is now airscan:e1:EPSON DS-780N"}},
      {"airscan.conf gives a listed scanner a new address: the alias follows it", {epsonOldAddress},
       {EpsonAirscan}, {epsonKept}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    AliasFile file{.ownLines = {"# mine"}, .kept = row.kept};
    // RebindMoved edits file in place, so both the messages and the file afterwards are checked.
    EXPECT_EQ(RebindMoved(file, row.listed, airscan), row.told);
    EXPECT_EQ(file, (AliasFile{.ownLines = {"# mine"}, .kept = row.after}));
  }
}

// Each row starts from a default OfferContext and changes one part of it. It then checks the one
// offer made: the device, the name for the field, the optional entry to keep, and the text shown.
TEST(OfferScanners, EachDeviceGetsANameTheFieldHolds) {
  constexpr std::string_view unwritable = "no short name: the folder of scanimage.exe cannot be written";
  const KeptScanner epsonKept{"DS-780N", EpsonAirscan.name, "airscan:escl:DS-780N:http://192.168.1.20:80/eSCL",
                              "EPSON", "DS-780N"};
  const SaneDevice netBlanks{"net:lan:Office MFP", "Brother", "MFC-L2750DW", "multi-function peripheral"};
  const SaneDevice hashName{"acme:usb-bus-one#flat-nine", "Acme", "Flat 9", "flatbed scanner"};
  struct Row {
    const char* rule;
    SaneDevice device;
    // A plain function pointer is enough here, since every row's lambda captures nothing and so
    // converts to it.
    void (*change)(OfferContext&);
    ScannerOffer offer;
  };
  // Where cannotKeep is set, no new entry is offered and the device's own name is shown with the
  // reason. A name kept before still works, unless keptNamesRead is false because SANE's search
  // path skips the folder.
  const Row rows[] = {
      {"a name that fits is used as it is", TestDevice, [](OfferContext&) {},
       {TestDevice, "test:0", std::nullopt, "Noname frontend-tester: test:0"}},
      {"a USB address changes with a replug: a short name, kept first", Lide, [](OfferContext&) {},
       {Lide, "LiDE100", LideKept, "Canon LiDE 100: LiDE100 (genesys:libusb:006:003)"}},
      {"a name past 20", EpsonEscl, [](OfferContext&) {},
       {EpsonEscl, "DS-780N", KeptScanner{"DS-780N", EpsonEscl.name, EpsonEscl.name, "EPSON", "DS-780N"},
        "EPSON DS-780N: DS-780N (escl:http://192.168.1.20:80)"}},
      {"airscan's name with blanks, opened through airscan.conf's address", EpsonAirscan,
       [](OfferContext& c) { c.airscan = ReadAirscanDevices(AirscanConf); },
       {EpsonAirscan, "DS-780N", epsonKept, "EPSON DS-780N: DS-780N (airscan:e0:EPSON DS-780N)"}},
      {"airscan's name with blanks that no airscan.conf gives", EpsonAirscan, [](OfferContext&) {},
       {EpsonAirscan, EpsonAirscan.name, std::nullopt,
        "EPSON DS-780N: airscan:e0:EPSON DS-780N - no short name: a SANE alias cannot hold a name with blanks, and "
        "no airscan.conf gives its address"}},
      {"another backend's name with blanks", netBlanks, [](OfferContext&) {},
       {netBlanks, netBlanks.name, std::nullopt,
        "Brother MFC-L2750DW: net:lan:Office MFP - no short name: a SANE alias cannot hold a name with blanks"}},
      {"a long name with a \"#\", which ends an alias line", hashName, [](OfferContext&) {},
       {hashName, hashName.name, std::nullopt,
        "Acme Flat 9: acme:usb-bus-one#flat-nine - no short name: a SANE alias cannot hold a name with '\"' or "
        "'#', or one that starts with '-'"}},
      {"a name kept before is offered again, with nothing more to keep", Lide,
       [](OfferContext& c) { c.aliases.kept = {LideKept}; },
       {Lide, "LiDE100", std::nullopt, "Canon LiDE 100: LiDE100 (genesys:libusb:006:003)"}},
      {"a name the user's aliases hold is not taken", Lide, [](OfferContext& c) { c.taken = {"lide100"}; },
       {Lide, "LiDE100-2", KeptScanner{"LiDE100-2", Lide.name, Lide.name, "Canon", "LiDE 100"},
        "Canon LiDE 100: LiDE100-2 (genesys:libusb:006:003)"}},
      {"no alias can be kept: the device's own name, and why", Lide,
       [](OfferContext& c) { c.cannotKeep = "no short name: the folder of scanimage.exe cannot be written"; },
       {Lide, Lide.name, std::nullopt, "Canon LiDE 100: genesys:libusb:006:003 - " + std::string(unwritable)}},
      {"nor one kept before, which SANE's search path passes by", Lide,
       [](OfferContext& c) {
         c.aliases.kept = {LideKept};
         c.cannotKeep = "no short name: SANE_CONFIG_DIR leaves out the folder of scanimage.exe, where it would be kept";
         c.keptNamesRead = false;
       },
       {Lide, Lide.name, std::nullopt,
        "Canon LiDE 100: genesys:libusb:006:003 - no short name: SANE_CONFIG_DIR leaves out the folder of "
        "scanimage.exe, where it would be kept"}},
      {"a name kept before still works where no new one can be written", Lide,
       [](OfferContext& c) {
         c.aliases.kept = {LideKept};
         c.cannotKeep = "no short name: the folder of scanimage.exe cannot be written";
       },
       {Lide, "LiDE100", std::nullopt, "Canon LiDE 100: LiDE100 (genesys:libusb:006:003)"}},
      {"a name that fits needs no alias, wherever", TestDevice,
       [](OfferContext& c) { c.cannotKeep = "no short name: the folder of scanimage.exe cannot be written"; },
       {TestDevice, "test:0", std::nullopt, "Noname frontend-tester: test:0"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    // A fresh context for each row stops one row's change from reaching the next.
    OfferContext context;
    row.change(context);
    EXPECT_EQ(OfferScanners({row.device}, context), std::vector<ScannerOffer>{row.offer});
  }
}

// When one scanner appears through several backends, one entry is offered. In these rows airscan
// wins, and without it the maker's backend wins over escl. Devices that give no vendor or model
// are never merged.
TEST(OfferScanners, OneEntryForEachScanner) {
  using Entry = std::pair<std::string, std::string>;  // the device offered, and the name choosing it gives
  // Both names fit the field, so each device is offered under its own name.
  const SaneDevice anonymousAirscan{"airscan:e3:Scanner", "", "", "scanner"};
  const SaneDevice anonymousNet{"net:host:test:9", "", "", "scanner"};
  struct Row {
    const char* rule;
    std::vector<SaneDevice> devices;
    std::vector<KeptScanner> kept;
    std::vector<Entry> entries;
  };
  // The name kept for the replugged address goes to that device, and the other device takes the
  // next number, "-2".
  const Row rows[] = {
      {"through escl, its maker's and airscan: once, through airscan", {EpsonEscl, EpsonMaker, EpsonAirscan}, {},
       {{EpsonAirscan.name, "DS-780N"}}},
      {"without airscan, through its maker's: escl's name changes with the address", {EpsonEscl, EpsonMaker}, {},
       {{EpsonMaker.name, "DS-780N"}}},
      {"two of one model on one backend: both, with names of their own", {Lide, LideReplugged}, {},
       {{Lide.name, "LiDE100"}, {LideReplugged.name, "LiDE100-2"}}},
      {"a name kept for one is not given to the other", {Lide, LideReplugged},
       {{"LiDE100", LideReplugged.name, LideReplugged.name, "Canon", "LiDE 100"}},
       {{Lide.name, "LiDE100-2"}, {LideReplugged.name, "LiDE100"}}},
      {"devices that tell no model are not taken for one another", {anonymousAirscan, anonymousNet, TestDevice}, {},
       {{anonymousAirscan.name, anonymousAirscan.name}, {anonymousNet.name, anonymousNet.name},
        {TestDevice.name, TestDevice.name}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    OfferContext context;
    context.aliases.kept = row.kept;
    // Every row gets the conf, so the airscan device can have an address target.
    context.airscan = ReadAirscanDevices(AirscanConf);
    std::vector<Entry> entries;
    for (const ScannerOffer& offer : OfferScanners(row.devices, context))
      entries.emplace_back(offer.device.name, offer.fieldName);
    EXPECT_EQ(entries, row.entries);
  }
}

// Whatever a listing holds, the alias file written from what is offered
// must stay one SANE reads as Morvid meant, and one Morvid reads back.
TEST(OfferScanners, AHostileListingLeavesTheAliasFileWellFormed) {
  // These user aliases match generated names only when case is ignored, one after a tab and one
  // quoted, so taken names must be compared ignoring case.
  const std::string_view userText =
      "# my own\n"
      "alias lide100 test:0\n"
      "alias\t\"DS-780N\" test:1\n";
  // These entries put '#' or a blank in a name or address, which no alias line could carry.
  const std::string_view conf =
      "[devices]\n"
      "\"EPSON DS-780N\" = http://192.168.1.20:80/eSCL\n"
      "\"Evil #1\" = http://10.0.0.1/eSCL\n"
      "\"Hash tag\" = http://10.0.0.4/#x\n"
      "\"Blank url\" = http://10.0.0.5/a b\n";
  // Two good devices are mixed with stray text and records holding line ends, quotes, '#', a
  // leading '-', block markers, tabs, control characters, shell characters, over-long fields and
  // misplaced separators.
  const std::string listing =
      Record(Lide.name, Lide.vendor, Lide.model, Lide.type) +
      Record(EpsonAirscan.name, EpsonAirscan.vendor, EpsonAirscan.model, EpsonAirscan.type) + "stray text\n" +
      Record("a\nalias x y:libusb:001:002", "V", "M", "T") +
      Record("gen\"x:libusb:001:002", "Canon", "\"LiDE\" 110", "T") +
      Record("gen#x:libusb:001:003", "Canon", "#LiDE 120", "T") +
      Record("#gen:libusb:001:004", "Canon", "LiDE 130", "T") +
      Record("-o:libusb:001:005", "Canon", "-o x", "T") +
      Record("gl:libusb:001:006", "# <<< Morvid", "# >>> Morvid", "T") +
      Record("gl:libusb:001:007", "alias LiDE100 test:0", "\nalias LiDE100 test:0", "T") +
      Record("gl:libusb:001:008", "Ca\tnon", "M", "T") +
      Record("gl:libusb:001:009", "V", "M\xc2\x85", "T") +
      Record("gl:libusb:001:010", "V\x1b[2J", "M", "T") +
      Record("gl:libusb:001:011", "V;&|<>`'\\", "$(x) '\"' %PATH%", "T") +
      Record(std::string(300, 'x') + ":libusb:001:012", "V", "M", "T") +
      Record("net:" + std::string(251, 'y'), "V", std::string(255, 'Z'), "T") +
      Record("airscan:e1:Evil #1", "Evil", "#1 \"q\"", "T") +
      Record("airscan:e2:Hash tag", "H", "Hash", "T") +
      Record("airscan:e3:Blank url", "B", "Blank", "T") +
      "\x1dname\x1fwith\x1funit\x1fseparators\x1finside\x1e" +
      "\x1dgl:libusb:001:013\x1fV\x1eM\x1fT\x1e" +
      "\x1dgl:libusb:\x1dgl:libusb:001:014\x1fV\x1fM\x1fT\x1e" +
      Record("gl:libusb:001:015", "V", "\x1d", "T");

  // The context is built from the user's text as a real run would build it: its parsed aliases,
  // the names it takes, and the conf.
  OfferContext context{.aliases = ReadAliasFile(userText),
                       .taken = AliasNames(userText),
                       .airscan = ReadAirscanDevices(conf),
                       .cannotKeep = {}};
  // Every offer that has an entry to keep is appended, as the caller would before writing.
  AliasFile file = context.aliases;
  for (const ScannerOffer& offer : OfferScanners(ReadSaneDevices(listing), context))
    if (offer.keep) file.kept.push_back(*offer.keep);
  // If nothing were kept, the line checks below would pass without testing anything.
  ASSERT_FALSE(file.kept.empty());
  const std::string text = ComposeAliasFile(file, SystemFile, SystemAliases);

  std::vector<std::string> lines;
  // Splits the written text into lines. Each line must end in '\n', so a missing final line end
  // fails here.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "the file ends with a line end";
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // The user's lines must come first, and byte for byte.
  ASSERT_GE(lines.size(), file.ownLines.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(file.ownLines.size())),
            file.ownLines);
  // One name a short name may be, and one word SANE takes whole: no blank,
  // no quote, and no "#", where SANE ends the line.
  const std::regex aliasLine(R"(alias [A-Za-z0-9._+-]{1,20} [^\s"#]+)");
  std::set<std::string> names;
  // Every line after the user's must be a comment or an alias line that matches the pattern above.
  for (auto line = lines.begin() + static_cast<std::ptrdiff_t>(file.ownLines.size()); line != lines.end(); ++line) {
    SCOPED_TRACE(*line);
    // In a comment the tab parts the kept pair's fields, so it becomes a blank before the
    // control-character check.
    if (line->starts_with('#')) {
      // The tab parts a comment's words; nothing else may split its line.
      std::string words = *line;
      std::ranges::replace(words, '\t', ' ');
      EXPECT_FALSE(HoldsControlCharacter(words));
      continue;
    }
    EXPECT_FALSE(HoldsControlCharacter(*line));
    EXPECT_TRUE(std::regex_match(*line, aliasLine));
  }
  // Kept short names, lowered with LowerAscii, must differ from each other and from the user's two
  // aliases.
  for (const KeptScanner& kept : file.kept) {
    std::string lowered;
    for (const char c : kept.shortName) lowered.push_back(LowerAscii(c));
    EXPECT_TRUE(names.insert(lowered).second) << kept.shortName << " is given twice";
    EXPECT_NE(lowered, "lide100") << "the user's alias";
    EXPECT_NE(lowered, "ds-780n") << "the user's alias";
  }
  // The written file must read back to exactly what was composed, so nothing from the listing
  // leaked into ownLines and no kept entry was lost.
  EXPECT_EQ(ReadAliasFile(text), file);
}

// Worked case: "/a:/b:" splits into /a and /b, and its trailing ':' appends "." and the system
// folder, giving four folders in that order.
TEST(SaneConfigFolders, AsSaneConfigDirSetsThem) {
  struct Row {
    const char* rule;
    std::optional<std::string_view> variable;
    std::vector<std::string> folders;
  };
  const Row rows[] = {
      {"unset: where scanimage runs, then the system's", std::nullopt, {".", "/etc/sane.d"}},
      {"set: its folders only", "/a:/b", {"/a", "/b"}},
      {"a trailing ':' appends the defaults", "/a:/b:", {"/a", "/b", ".", "/etc/sane.d"}},
      {"one folder", "/a", {"/a"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    EXPECT_EQ(SaneConfigFolders(row.variable, "/etc/sane.d"), row.folders);
  }
}

}  // namespace
}  // namespace morvid
