#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os2_names.h"
#include "testsupport/file_size_limit.h"
#include "testsupport/scripted_messages.h"
#include "testsupport/temp_directory.h"
#include "testsupport/without_privileges.h"

namespace morvid {
namespace {

namespace fs = std::filesystem;
using testsupport::ScriptedMessages;

constexpr std::size_t ImageSize = sizeof(TScanDetails);

std::string Bytes(const TScanDetails& details) {
  return std::string(reinterpret_cast<const char*>(&details), ImageSize);
}

TScanDetails SampleDetails() {
  TScanDetails details;
  details.ScannerName = "net:scanhost:pixma:1";
  details.ScannerSpeed = "2";
  details.ScanimagePath = "C:\\SANE\\BIN\\scanimage.exe";
  details.Resolution = "600";
  details.OutputDir = "C:\\Scans\\Büro\\";
  details.PMViewPath = "C:\\PMVIEW\\PMVIEW.EXE";
  return details;
}

std::vector<ScriptedMessages::Event> SettingsMessage(const std::string& text) {
  return {{"<alarm>", platform::MessageKind::Information, platform::MessageButtons::Ok},
          {text, platform::MessageKind::Information, platform::MessageButtons::Ok}};
}

std::string ReadHostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteHostFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A pattern that never repeats within a field, so a misplaced byte shows.
std::string PatternBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

using testsupport::FileSizeLimit;
using testsupport::WithoutPrivileges;

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::MakeTempDirectory("morvid_settings_");
    programDir_ = platform::Os2Name(dir_.string()).value() + "\\";
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  fs::path SettingsPath() const { return dir_ / "Settings.Mvd"; }

  fs::path dir_;
  std::string programDir_;
  ScriptedMessages messages_;
};

TEST_F(SettingsFileTest, SavedDetailsLoadBackUnchanged) {
  const TScanDetails saved = SampleDetails();
  WriteSettings(saved, programDir_);

  TScanDetails loaded;
  EXPECT_EQ(ReadSettings(loaded, programDir_), SettingsOutcome::Loaded);
  EXPECT_EQ(Bytes(loaded), Bytes(saved));
  EXPECT_EQ(loaded.OutputDir.View(), "C:\\Scans\\Büro\\");
  EXPECT_TRUE(messages_.events.empty());
}

TEST_F(SettingsFileTest, FileIsTheRecordImageWithTheBytesBehindEachText) {
  TScanDetails details;
  details.ScannerName = "abcdef";
  details.ScannerName = "xy";
  details.PMViewPath = "C:\\PMVIEW\\PMVIEW.EXE";
  WriteSettings(details, programDir_);

  const std::string file = ReadHostFile(SettingsPath());
  ASSERT_EQ(file.size(), ImageSize);
  EXPECT_EQ(file.substr(0, 21), std::string("\x02xycdef") + std::string(14, '\0'));
  EXPECT_EQ(file.substr(1045, 21), std::string("\x14" "C:\\PMVIEW\\PMVIEW.EXE"));
  EXPECT_EQ(file, Bytes(details));
}

TEST_F(SettingsFileTest, ShortFileReplacesOnlyTheLeadingBytes) {
  const std::string file = Bytes(SampleDetails()).substr(0, 300);
  WriteHostFile(SettingsPath(), file);
  TScanDetails details;
  details.PMViewPath = "kept";

  EXPECT_EQ(ReadSettings(details, programDir_), SettingsOutcome::Loaded);
  EXPECT_EQ(Bytes(details).substr(0, 300), file);
  EXPECT_EQ(details.ScannerSpeed.View(), "2");
  EXPECT_EQ(details.ScanimagePath.length, 25);
  EXPECT_EQ(details.ScanimagePath.View(), std::string("C:\\SANE\\BIN\\scanimage.") + std::string(3, '\0'));
  EXPECT_TRUE(details.Resolution.Empty());
  EXPECT_EQ(details.PMViewPath.View(), "kept");
  EXPECT_TRUE(messages_.events.empty());
}

TEST_F(SettingsFileTest, LongerFileKeepsItsLengthAndTailWhenSaved) {
  const std::string file = PatternBytes(2000);
  WriteHostFile(SettingsPath(), file);

  TScanDetails details;
  ASSERT_EQ(ReadSettings(details, programDir_), SettingsOutcome::Loaded);
  EXPECT_EQ(Bytes(details), file.substr(0, ImageSize));

  details.Resolution = "1200";
  WriteSettings(details, programDir_);
  const std::string saved = ReadHostFile(SettingsPath());
  ASSERT_EQ(saved.size(), 2000u);
  EXPECT_EQ(saved.substr(0, ImageSize), Bytes(details));
  EXPECT_EQ(saved.substr(ImageSize), file.substr(ImageSize));
  EXPECT_TRUE(messages_.events.empty());
}

TEST_F(SettingsFileTest, LengthByteAboveTheCapacityReadsAsTheCapacity) {
  std::string file = Bytes(SampleDetails());
  file[0] = static_cast<char>(255);
  WriteHostFile(SettingsPath(), file);

  TScanDetails details;
  ASSERT_EQ(ReadSettings(details, programDir_), SettingsOutcome::Loaded);
  EXPECT_EQ(details.ScannerName.View(), "net:scanhost:pixma:1");
  EXPECT_EQ(details.ScannerSpeed.View(), "2");
}

TEST_F(SettingsFileTest, LengthByteAboveTheCapacityNeverSplitsACharacter) {
  std::string file = Bytes(TScanDetails{});
  file[0] = static_cast<char>(21);
  file.replace(1, 20, std::string(19, 'a') + "\xC3");  // "\xC3\xA9" is "é"; its second byte lies behind the field
  WriteHostFile(SettingsPath(), file);

  TScanDetails details;
  ASSERT_EQ(ReadSettings(details, programDir_), SettingsOutcome::Loaded);
  EXPECT_EQ(details.ScannerName.View(), std::string(19, 'a'));
}

TEST_F(SettingsFileTest, NoFileIsAbsentWithoutAMessage) {
  TScanDetails details;
  EXPECT_EQ(ReadSettings(details, programDir_), SettingsOutcome::Absent);
  EXPECT_TRUE(messages_.events.empty());
  EXPECT_FALSE(fs::exists(SettingsPath()));
}

TEST_F(SettingsFileTest, UnreadableFileIsToldAndLeavesTheDetailsEmpty) {
  struct Case {
    const char* what;
    void (*make)(const fs::path&);
    SettingsOutcome outcome;
    std::string text;
  };
  const Case cases[] = {
      {"empty file", [](const fs::path& p) { WriteHostFile(p, ""); }, SettingsOutcome::NotRead,
       "File: SETTINGS.Mvd could not be Read"},
      {"directory", [](const fs::path& p) { fs::create_directory(p); }, SettingsOutcome::NotOpened,
       "File: SETTINGS.Mvd could not be opened"},
      {"link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       SettingsOutcome::NotOpened, "File: SETTINGS.Mvd could not be opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(SettingsPath());
    c.make(SettingsPath());
    messages_.events.clear();

    TScanDetails details;
    EXPECT_EQ(ReadSettings(details, programDir_), c.outcome);
    EXPECT_EQ(messages_.events, SettingsMessage(c.text));
    EXPECT_EQ(Bytes(details), std::string(ImageSize, '\0'));
  }
}

TEST_F(SettingsFileTest, SaveThatCannotOpenOrCreateIsTold) {
  struct Case {
    const char* what;
    fs::path readOnly;  // made read-only before the save
    bool fileExists;
  };
  const Case cases[] = {
      {"read-only file", SettingsPath(), true},
      {"read-only directory", dir_, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(SettingsPath());
    fs::permissions(dir_, fs::perms::owner_all);
    if (c.fileExists) WriteHostFile(SettingsPath(), "old");
    fs::permissions(c.readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    messages_.events.clear();
    {
      WithoutPrivileges unprivileged;
      ASSERT_TRUE(unprivileged.Active());
      WriteSettings(SampleDetails(), programDir_);
    }
    EXPECT_EQ(messages_.events, SettingsMessage("File: SETTINGS.MVD could not be opened or created"));
    EXPECT_EQ(ReadHostFile(SettingsPath()), c.fileExists ? "old" : "");
    EXPECT_EQ(fs::exists(SettingsPath()), c.fileExists);
  }
}

TEST_F(SettingsFileTest, FailedWriteIsTold) {
  {
    FileSizeLimit limit(0);
    ASSERT_TRUE(limit.Active());
    WriteSettings(SampleDetails(), programDir_);
  }
  EXPECT_EQ(fs::file_size(SettingsPath()), 0u);
  EXPECT_EQ(messages_.events, SettingsMessage("File: SETTINGS.MVD could not be written"));
}

// Only a regular file, or a link to one, holds settings: a FIFO would take
// the record away, a device would swallow it.
TEST_F(SettingsFileTest, SaveOverAFifoOrADeviceIsTold) {
  struct Case {
    const char* what;
    void (*make)(const fs::path&);
  };
  const Case cases[] = {
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); }},
      {"link to a device", [](const fs::path& p) { fs::create_symlink("/dev/full", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(SettingsPath());
    c.make(SettingsPath());
    messages_.events.clear();
    WriteSettings(SampleDetails(), programDir_);
    EXPECT_EQ(messages_.events, SettingsMessage("File: SETTINGS.MVD could not be opened or created"));
  }
}

TEST_F(SettingsFileTest, ShortWriteIsTold) {
  {
    FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.Active());
    WriteSettings(SampleDetails(), programDir_);
  }
  EXPECT_EQ(fs::file_size(SettingsPath()), 1000u);
  EXPECT_EQ(messages_.events, SettingsMessage("File: SETTINGS.MVD could not be written"));
}

TEST_F(SettingsFileTest, FileNameIsCutAt255Characters) {
  // A directory whose full name is 250 characters leaves room for "Setti".
  ASSERT_LT(programDir_.size(), 240u) << "temporary directory name too long for this test";
  const std::size_t nameLength = 250 - programDir_.size() - 1;
  const fs::path deep = dir_ / std::string(nameLength, 'd');
  fs::create_directory(deep);
  const std::string deepDir = programDir_ + std::string(nameLength, 'd') + "\\";
  ASSERT_EQ(deepDir.size(), 250u);
  EXPECT_EQ(SettingsFileName(deepDir), deepDir + "Setti");

  WriteSettings(SampleDetails(), deepDir);
  EXPECT_TRUE(fs::exists(deep / "Setti"));
  TScanDetails details;
  EXPECT_EQ(ReadSettings(details, deepDir), SettingsOutcome::Loaded);
  EXPECT_TRUE(messages_.events.empty());
}

}  // namespace
}  // namespace morvid
