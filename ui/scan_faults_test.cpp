// Failing disks, damaged settings and hostile texts: each gives a clear
// message or is taken as plain text, and nothing runs but scanimage.
#include <fstream>
#include <set>

#include "settings/settings_file.h"
#include "testsupport/run_program.h"
#include "testsupport/without_privileges.h"
#include "ui/scan_fixture.h"

namespace morvid {
namespace {

namespace fs = std::filesystem;

using platform::MessageButtons;
using platform::MessageKind;
using Event = platform::ScriptedMessages::Event;

// Every name below `directory`, relative to it.
std::set<std::string> Tree(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(directory))
    names.insert(entry.path().lexically_relative(directory).string());
  return names;
}

TEST_F(ScanTest, ReadOnlyScanimageDirectoryIsTold) {
  fs::permissions(SaneDir(), fs::perms::owner_read | fs::perms::owner_exec);
  {
    testsupport::WithoutPrivileges unprivileged;
    ASSERT_TRUE(unprivileged.Active());
    form->DoScan->click();
  }
  fs::permissions(SaneDir(), fs::perms::owner_all);
  const Event told{"File: " + Os2(SaneDir()) + "\\DoScan.cmd could not be written", MessageKind::Error,
                   MessageButtons::Ok};
  EXPECT_EQ(messages.events, std::vector{told});
  EXPECT_FALSE(fs::exists(Script()));
}

TEST_F(ScanTest, ReadOnlySettingsDirectoryAtExitIsToldAndTheWindowStillCloses) {
  fs::permissions(Directory(), fs::perms::owner_read | fs::perms::owner_exec);
  {
    testsupport::WithoutPrivileges unprivileged;
    ASSERT_TRUE(unprivileged.Active());
    form->DoExit->click();
  }
  fs::permissions(Directory(), fs::perms::owner_all);
  const std::vector<Event> told = {
      {"<alarm>", MessageKind::Information, MessageButtons::Ok},
      {"File: SETTINGS.MVD could not be opened or created", MessageKind::Information, MessageButtons::Ok},
  };
  EXPECT_EQ(messages.events, told);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(ScanTest, UnreadableSettingsFileIsToldAtStartAndFillsNothing) {
  TScanDetails details;
  details.ScannerName = "kept";
  WriteSettings(details, Os2(Directory()) + "\\");
  fs::permissions(Directory() / "Settings.Mvd", fs::perms::none);
  messages.events.clear();
  {
    testsupport::WithoutPrivileges unprivileged;
    ASSERT_TRUE(unprivileged.Active());
    form = std::make_unique<TForm1>();
  }
  const std::vector<Event> told = {
      {"<alarm>", MessageKind::Information, MessageButtons::Ok},
      {"File: SETTINGS.Mvd could not be opened", MessageKind::Information, MessageButtons::Ok},
  };
  EXPECT_EQ(messages.events, told);
  EXPECT_EQ(form->ScanName->Text(), "");
  EXPECT_TRUE(form->Values().ScanDetails.ScannerName.Empty());
}

TEST_F(ScanTest, ScannerNameIsHeldToItsTwentyCharacters) {
  form->ScanName->selectAll();
  QTest::keyClicks(form->ScanName, QString::fromStdString("test:0" + std::string(14, 'x') + "yz"));  // 22 typed
  EXPECT_EQ(form->ScanName->Text().size(), 22u);
  EXPECT_EQ(form->Values().ScanDetails.ScannerName.View(), "test:0" + std::string(14, 'x'));
  Scan();
  EXPECT_NE(testsupport::ReadFile(Script()).find("-d test:0" + std::string(14, 'x') + " --mode"), std::string::npos);
}

TEST_F(ScanTest, ShellCharactersInTypedTextsStartNothing) {
  struct Row {
    std::string name;
    std::string scanner;
    std::string output;  // relative to the test directory
  };
  const Row rows[] = {
      {"scanner name with ; and &", "x;touch p1&touch p2", "a.pnm"},
      {"scanner name with $( ) and backquotes", "$(touch p3)`touch p4", "b.pnm"},
      {"scanner name with | and > ", "test:0|touch p5>p6", "c.pnm"},
      {"output name with every kind", "test:0", "o;touch p7 & $(touch p8) `touch p9` | touch p10 > p11.pnm"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    form->ScanName->SetText(row.scanner);
    form->SaveAs->SetText(Os2(Directory() / row.output));
    Scan();
    EXPECT_TRUE(fs::exists(Directory() / row.output));  // the redirection makes it, scan or not
  }
  const std::set<std::string> expected = {"sane bin", "sane bin/scanimage.exe", "sane bin/DoScan.cmd",
                                          "a.pnm", "b.pnm", "c.pnm", rows[3].output};
  EXPECT_EQ(Tree(Directory()), expected);
  EXPECT_TRUE(testsupport::ReadPnm(Directory() / rows[3].output));
}

TEST_F(ScanTest, ShellCharactersInTheSettingsFileStartNothing) {
  const fs::path odd = Directory() / "sane;touch q1 &$(touch q2)`touch q3`";
  fs::create_directories(odd);
  fs::create_symlink(fs::path(MORVID_TEST_BIN_DIR) / "scanimage.exe", odd / "scanimage.exe");
  TScanDetails details;
  details.ScannerName = "test:0;touch q4";
  details.ScannerSpeed = "1&touch q5";
  details.ScanimagePath = Os2(odd / "scanimage.exe");
  details.Resolution = "100|touch q6";
  details.OutputDir = Os2(Directory()) + "\\$(touch q7)\\";
  WriteSettings(details, Os2(Directory()) + "\\");
  form = std::make_unique<TForm1>();
  Show();
  form->SaveAs->SetText(Os2(Directory() / "out.pnm"));
  Scan();
  // "test:0;touch" names no device: the scan fails, and says so.
  const std::string failed = "cmd.exe /c " + Os2(odd) + "\\DoScan.cmd ended with status 1:\n";
  ASSERT_EQ(messages.events.size(), 1U);
  EXPECT_EQ(messages.events[0].text.substr(0, failed.size()), failed);
  const std::set<std::string> expected = {
      "sane bin", "sane bin/scanimage.exe", "Settings.Mvd", "out.pnm",
      odd.filename().string(), odd.filename().string() + "/scanimage.exe",
      odd.filename().string() + "/DoScan.cmd"};
  EXPECT_EQ(Tree(Directory()), expected);
}

}  // namespace
}  // namespace morvid
