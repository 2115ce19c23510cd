#include "startup/user_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "settings/settings_file.h"
#include "testsupport/file_size_limit.h"
#include "testsupport/run_program.h"
#include "testsupport/scripted_messages.h"
#include "testsupport/temp_directory.h"
#include "testsupport/without_privileges.h"
#include "ui/form1.h"

namespace morvid {
namespace {

namespace fs = std::filesystem;

using testsupport::Os2;
using testsupport::ReadFile;

// Sets an environment variable for a test's lifetime (or removes it, for
// nothing) and puts the old value back.
class ScopedVariable {
 public:
  // Keeps the old value, if any, before changing it, so the destructor can restore exactly the
  // state from before.
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Not copyable, so the old value is put back only once.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Points at the caller's string, which must live as long as this object; the tests pass
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A home folder whose user-dirs.dirs names a pictures folder, and installed
// stand-ins to link to, all in a fresh temporary folder.
class UserFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testsupport::MakeTempDirectory("morvid_user_folder_");
    home = root_ / "home";
    pictures = home / "Bilder";
    installed = root_ / "usr" / "libexec" / "morvid";
    // Makes the pictures folder and, with it, home.
    fs::create_directories(pictures);
    fs::create_directories(home / ".config");
    fs::create_directories(installed);
    standIns = {(installed / "scanimage.exe").string(), (installed / "pmview.exe").string()};
    // The quoted $HOME form in which user-dirs.dirs names folders.
    NamePictures("\"$HOME/Bilder\"");
    // Held in unique_ptrs, so the variables are set in SetUp and put back when the fixture is
    // destroyed.
    homeVariable = std::make_unique<ScopedVariable>("HOME", home.string());
    // With XDG_CONFIG_HOME unset, the configuration is read from $HOME/.config, where NamePictures
    // writes.
    configVariable = std::make_unique<ScopedVariable>("XDG_CONFIG_HOME", std::nullopt);
  }
  void TearDown() override {
    // Tests lock folders, so the root gets its owner's rights back before removal.
    fs::permissions(root_, fs::perms::owner_all);
    fs::remove_all(root_);
  }

  void NamePictures(const std::string& value) {
    // Replaces the whole file, so only the given pictures entry remains.
    WriteBytes(home / ".config" / "user-dirs.dirs", "XDG_PICTURES_DIR=" + value + "\n");
  }

  [[nodiscard]] TScanDetails Settings(const fs::path& folder) const {
    TScanDetails details;
    // Fails the test but still returns the record when the read does not load it.
    EXPECT_EQ(ReadSettings(details, Os2(folder) + "\\"), SettingsOutcome::Loaded);
    return details;
  }

  fs::path root_;
  fs::path home;
  fs::path pictures;
  fs::path installed;
  InstalledStandIns standIns;
  std::unique_ptr<ScopedVariable> homeVariable;
  std::unique_ptr<ScopedVariable> configVariable;
  // Catches the message boxes shown during a test, in events.
  testsupport::ScriptedMessages messages;
};

TEST(UserFolderPlace, FollowsTheXdgBaseDirectories) {
  struct Row {
    const char* rule;
    const char* xdgDataHome;
    const char* home;
    std::optional<std::string> folder;
  };
  // Only an absolute XDG_DATA_HOME counts; an empty or relative one falls back to HOME, and a
  // relative HOME counts as none.
  const Row rows[] = {
      {"an absolute XDG_DATA_HOME wins", "/data", "/home/ann", "/data/morvid"},
      {"unset XDG_DATA_HOME means ~/.local/share", nullptr, "/home/ann", "/home/ann/.local/share/morvid"},
      {"an empty XDG_DATA_HOME counts as unset", "", "/home/ann", "/home/ann/.local/share/morvid"},
      {"a relative XDG_DATA_HOME is ignored", "data", "/home/ann", "/home/ann/.local/share/morvid"},
      {"no home and no data home: no folder", nullptr, nullptr, std::nullopt},
      {"a relative home is no home", nullptr, "home/ann", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    EXPECT_EQ(UserFolder(row.xdgDataHome, row.home), row.folder);
  }
}

TEST_F(UserFolderTest, FirstUseMakesAFolderReadyToScan) {
  const fs::path folder = home / ".local" / "share" / "morvid";
  ASSERT_EQ(PrepareUserFolder(folder.string(), standIns, home.string()), std::nullopt);

  EXPECT_EQ(fs::read_symlink(folder / "scanimage.exe"), installed / "scanimage.exe");
  // Exactly the record's size: the file holds the record image and nothing else.
  EXPECT_EQ(fs::file_size(folder / "Settings.Mvd"), 1301U);
  const TScanDetails details = Settings(folder);
  EXPECT_EQ(details.ScannerName.View(), "");
  // Speed and resolution take the defaults, and no scanner is named.
  EXPECT_EQ(details.ScannerSpeed.View(), "0");
  EXPECT_EQ(details.ScanimagePath.View(), Os2(folder) + "\\scanimage.exe");
  EXPECT_EQ(details.Resolution.View(), "300");
  // The pictures folder that user-dirs.dirs names, Bilder, rather than ~/Pictures.
  EXPECT_EQ(details.OutputDir.View(), Os2(pictures) + "\\");
  EXPECT_EQ(details.PMViewPath.View(), Os2(installed) + "\\pmview.exe");
  // Made to be written into by the user alone, parents included.
  for (const fs::path& made : {home / ".local", home / ".local" / "share", folder}) {
    SCOPED_TRACE(made.string());
    // Each missing folder is made with mode 0700, leaving no bit for group or others.
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
  }
}

// The pictures folder is read from user-dirs.dirs as xdg-user-dir reads it,
// with no program run; where the file names none, ~/Pictures is taken, as
// other desktop programs take it (xdg-user-dir itself would name home).
TEST_F(UserFolderTest, OutputFolderIsThePicturesFolderElseHome) {
  struct Row {
    const char* rule;
    std::optional<std::string> picturesEntry;  // none: user-dirs.dirs names other folders only
    bool picturesInHome;                       // ~/Pictures is there
    fs::path expected;
  };
  // A configured folder that is missing, or an empty entry, leads to home, and so does an entry
  // naming home itself; ~/Pictures is taken only where no pictures entry is written.
  const Row rows[] = {
      {"the configured pictures folder", "\"$HOME/Bilder\"", true, pictures},
      {"an absolute name without quotes", (pictures.string() + "/"), true, pictures},
      {"a configured folder that is missing", "\"$HOME/Fotos\"", true, home},
      {"an empty entry names no folder", "", true, home},
      {"the home folder itself", "\"$HOME/\"", true, home},
      {"none configured: ~/Pictures", std::nullopt, true, home / "Pictures"},
      {"none configured and no ~/Pictures", std::nullopt, false, home},
  };
  // Nothing is asked of a program on the search path.
  const fs::path emptyPath = root_ / "empty-path";
  fs::create_directories(emptyPath);
  // PATH holds only an empty folder, so any program the lookup ran would not be found.
  const ScopedVariable path("PATH", emptyPath.string());
  int run = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    if (row.picturesEntry) {
      NamePictures(*row.picturesEntry);
    } else {
      // A file that names another folder only, so the pictures entry is missing.
      WriteBytes(home / ".config" / "user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
    }
    if (row.picturesInHome) {
      fs::create_directories(home / "Pictures");
    } else {
      fs::remove(home / "Pictures");
    }
    // A fresh user folder for each row: PrepareUserFolder writes no record where one is already
    // kept, so the row would read the earlier row's record.
    const fs::path folder = root_ / ("data" + std::to_string(run++)) / "morvid";
    ASSERT_EQ(PrepareUserFolder(folder.string(), standIns, home.string()), std::nullopt);
    EXPECT_EQ(Settings(folder).OutputDir.View(), Os2(row.expected) + "\\");
  }
}

TEST_F(UserFolderTest, NothingTheUserHasIsReplaced) {
  const fs::path folder = root_ / "data" / "morvid";
  fs::create_directories(folder);
  const std::string ownScanimage = "#!/bin/sh\nexec /opt/sane/bin/scanimage \"$@\"\n";
  const std::string ownSettings(1301, 'x');
  WriteBytes(folder / "scanimage.exe", ownScanimage);
  // 1301 bytes, as long as a record, but not one the program wrote.
  WriteBytes(folder / "Settings.Mvd", ownSettings);

  ASSERT_EQ(PrepareUserFolder(folder.string(), standIns, home.string()), std::nullopt);
  // The user's own scanimage.exe stays a plain file, because the link is skipped where the name
  // already exists.
  EXPECT_FALSE(fs::is_symlink(folder / "scanimage.exe"));
  EXPECT_EQ(ReadFile(folder / "scanimage.exe"), ownScanimage);
  EXPECT_EQ(ReadFile(folder / "Settings.Mvd"), ownSettings);

  // A link left dangling by the user is the user's too: nothing is written
  // through it.
  fs::remove(folder / "Settings.Mvd");
  // A link to a file that does not exist; lstat sees the link itself, which is not a regular file,
  // so it counts as settings.
  fs::create_symlink(root_ / "elsewhere.Mvd", folder / "Settings.Mvd");
  ASSERT_EQ(PrepareUserFolder(folder.string(), standIns, home.string()), std::nullopt);
  // Where a save follows a dangling link and makes its target, preparing writes nothing through
  // it.
  EXPECT_FALSE(fs::exists(root_ / "elsewhere.Mvd"));
}

TEST_F(UserFolderTest, PreparingAgainKeepsWhatTheUserSaved) {
  const fs::path folder = root_ / "data" / "morvid";
  ASSERT_EQ(PrepareUserFolder(folder.string(), standIns, home.string()), std::nullopt);
  TScanDetails saved = Settings(folder);
  saved.ScannerName = "test:0";
  saved.OutputDir = "C:\\SCANS\\";
  // A save like those the program makes later.
  ASSERT_EQ(WriteSettings(saved, Os2(folder) + "\\").failed, platform::FileStartWrite::Failed::Nothing);
  const std::string savedBytes = ReadFile(folder / "Settings.Mvd");

  ASSERT_EQ(PrepareUserFolder(folder.string(), standIns, home.string()), std::nullopt);
  // A record that is not empty is kept, so preparing again changes nothing.
  EXPECT_EQ(ReadFile(folder / "Settings.Mvd"), savedBytes);
}

TEST_F(UserFolderTest, AFolderThatCannotBeMadeIsToldAndNothingIsLeft) {
  const fs::path locked = root_ / "locked";
  fs::create_directories(locked);
  // Read and search only, so nothing can be made inside.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  const fs::path folder = locked / "share" / "morvid";
  std::optional<std::string> problem;
  {
    // Without privileges, so the missing write bit makes the mkdir fail.
    const testsupport::WithoutPrivileges unprivileged;
    problem = PrepareUserFolder(folder.string(), standIns, home.string());
  }
  // The first missing part fails with the system's text for the error, and nothing is made.
  EXPECT_EQ(problem, "The folder " + (locked / "share").string() + " could not be made: Permission denied");
  EXPECT_FALSE(fs::exists(locked / "share"));

  const fs::path file = root_ / "plain-file";
  // An empty plain file stands where the folder should be: mkdir reports it as existing, and the
  // later directory check refuses it.
  WriteBytes(file, "");
  EXPECT_EQ(PrepareUserFolder(file.string(), standIns, home.string()),
            "The folder " + file.string() + " could not be made: it is not a folder");
}

TEST_F(UserFolderTest, SettingsNotWrittenWholeAreToldAndRemoved) {
  const fs::path folder = root_ / "data" / "morvid";
  std::optional<std::string> problem;
  {
    // Below the record's 1301 bytes, so the write is cut midway.
    const testsupport::FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.Active());
    problem = PrepareUserFolder(folder.string(), standIns, home.string());
  }
  // The system's text for the file-size error follows the name.
  EXPECT_EQ(problem, (folder / "Settings.Mvd").string() + " could not be written: File too large");
  // No partial record remains, so the next preparation counts it as missing and writes it anew.
  EXPECT_FALSE(fs::exists(folder / "Settings.Mvd"));
  // The next start tries anew.
  ASSERT_EQ(PrepareUserFolder(folder.string(), standIns, home.string()), std::nullopt);
  EXPECT_EQ(fs::file_size(folder / "Settings.Mvd"), 1301U);
}

TEST_F(UserFolderTest, AFolderWhoseNameCannotBeKeptIsRefused) {
  struct Row {
    const char* rule;
    fs::path folder;
  };
  // Both are refused before any folder is made, because the OS/2 name of the folder plus
  // \scanimage.exe is checked first; 240 d's and the rest of the path exceed 255 characters.
  const Row rows[] = {
      {"a backslash reads as a separator", root_ / "back\\slash" / "morvid"},
      {"the scanimage.exe path would be cut", root_ / std::string(240, 'd') / "morvid"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    EXPECT_EQ(PrepareUserFolder(row.folder.string(), standIns, home.string()),
              "The folder " + row.folder.string() + " cannot be used: its name is too long or holds a backslash");
    // Not even the folder's parent is made.
    EXPECT_FALSE(fs::exists(row.folder.parent_path()));
  }
}

// The program's start, with the build's own stand-ins as the installed ones.
class StartWithoutSettingsTest : public UserFolderTest {
 protected:
  void SetUp() override {
    UserFolderTest::SetUp();
    // The old current folder is kept so that TearDown can go back to it before the root, with the
    // start folder in it, is removed.
    previous_ = fs::current_path();
    start = root_ / "start";
    fs::create_directories(start);
    fs::current_path(start);
  }
  void TearDown() override {
    fs::current_path(previous_);
    UserFolderTest::TearDown();
  }
  fs::path start;

 private:
  fs::path previous_;
};

TEST_F(StartWithoutSettingsTest, ComesUpInTheUserFolderReadyForANameAndAFile) {
  // Unset, so the user folder is ~/.local/share/morvid.
  const ScopedVariable dataHome("XDG_DATA_HOME", std::nullopt);
  EnterUserFolderUnlessSettingsHere({MORVID_TEST_BIN_DIR});
  const fs::path folder = home / ".local" / "share" / "morvid";
  EXPECT_EQ(fs::current_path(), folder);
  // A start that succeeds shows no box.
  EXPECT_TRUE(messages.events.empty());
  EXPECT_EQ(fs::read_symlink(folder / "scanimage.exe"), fs::path(MORVID_TEST_BIN_DIR) / "scanimage.exe");

  // The window, made after the change of folder, loads its fields from the record prepared there.
  const TForm1 form;
  EXPECT_EQ(form.ScanName->Text(), "");
  EXPECT_EQ(form.sanePath->Text(), Os2(folder) + "\\scanimage.exe");
  EXPECT_EQ(form.SaveAs->Text(), Os2(pictures) + "\\");
  EXPECT_EQ(form.PMVPath->Text(), Os2(fs::path(MORVID_TEST_BIN_DIR)) + "\\pmview.exe");
  EXPECT_TRUE(form.PMView->isEnabled());
  // Nothing is written into the start folder.
  EXPECT_FALSE(fs::exists(start / "Settings.Mvd"));
}

// Earlier versions wrote the record in place, and a start killed at that
// write left it empty; such a folder is prepared again, and an empty record
// is no longer left by a preparation cut short.
TEST_F(StartWithoutSettingsTest, AnEmptyRecordInTheUserFolderIsPreparedAgain) {
  const ScopedVariable dataHome("XDG_DATA_HOME", (root_ / "data").string());
  const fs::path folder = root_ / "data" / "morvid";
  {
    // With a limit of 0 no byte of the record can be written, and the preparation that is cut
    // short leaves no file.
    const testsupport::FileSizeLimit limit(0);
    ASSERT_TRUE(limit.Active());
    ASSERT_NE(PrepareUserFolder(folder.string(), standIns, home.string()), std::nullopt);
  }
  EXPECT_FALSE(fs::exists(folder / "Settings.Mvd"));
  // An empty record with mode 0600 stands in the user folder.
  WriteBytes(folder / "Settings.Mvd", "");
  fs::permissions(folder / "Settings.Mvd", fs::perms::owner_read | fs::perms::owner_write);

  // The empty record does not count as settings, so the start prepares the folder again and moves
  // into it.
  EnterUserFolderUnlessSettingsHere({MORVID_TEST_BIN_DIR});
  EXPECT_EQ(fs::current_path(), folder);
  EXPECT_TRUE(messages.events.empty());
  const TForm1 form;
  // The window reads the new record without showing a box.
  EXPECT_TRUE(messages.events.empty());
  EXPECT_EQ(form.sanePath->Text(), Os2(folder) + "\\scanimage.exe");
  // The new record keeps the mode of the empty one it replaced.
  EXPECT_EQ(fs::status(folder / "Settings.Mvd").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(StartWithoutSettingsTest, SettingsInTheStartFolderKeepItTheWorkingFolder) {
  const ScopedVariable dataHome("XDG_DATA_HOME", (root_ / "data").string());
  // Any Settings.Mvd in the start folder, even one of zeros, keeps the start there.
  WriteBytes(start / "Settings.Mvd", std::string(1301, '\0'));
  EnterUserFolderUnlessSettingsHere({MORVID_TEST_BIN_DIR});
  EXPECT_EQ(fs::current_path(), start);
  // The user folder is not even made.
  EXPECT_FALSE(fs::exists(root_ / "data"));
  EXPECT_TRUE(messages.events.empty());
}

TEST_F(StartWithoutSettingsTest, AUserFolderThatCannotBePreparedIsToldAndTheStartGoesOnHere) {
  const fs::path locked = root_ / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  // Its parent cannot be written, so the user folder cannot be made.
  const ScopedVariable dataHome("XDG_DATA_HOME", (locked / "data").string());
  {
    const testsupport::WithoutPrivileges unprivileged;
    EnterUserFolderUnlessSettingsHere({MORVID_TEST_BIN_DIR});
  }
  // The start goes on in the folder where it began.
  EXPECT_EQ(fs::current_path(), start);
  ASSERT_EQ(messages.events.size(), 1U);
  // The box joins the reason, the current folder and a pointer to the manual.
  EXPECT_EQ(messages.events[0].text, "The folder " + (locked / "data").string() +
                                         " could not be made: Permission denied.\nMorvid works in " +
                                         start.string() + " instead; see 'man morvid'.");
  EXPECT_EQ(messages.events[0].kind, platform::MessageKind::Warning);
}

}  // namespace
}  // namespace morvid
