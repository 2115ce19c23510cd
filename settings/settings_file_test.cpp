/*
 * Checks how WriteSettings and ReadSettings keep a TScanDetails as the raw byte image of the
 * record in Settings.Mvd, in a program folder given by its OS/2 name with a trailing backslash.
 * Each test gets a fresh temporary folder from the fixture and makes there, with host calls, the
 * file, link, FIFO or mode it needs. It then compares whole byte images through Bytes. Reads are
 * checked for short, long, oversized-length and unreadable files. Saves are checked for links,
 * modes, refused permissions, file-size limits and refused system calls, and for leaving no other
 * entry in the folder.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/os2_names.h"
#include "testsupport/file_size_limit.h"
#include "testsupport/refused_system_call.h"
#include "testsupport/temp_directory.h"
#include "testsupport/without_privileges.h"

namespace morvid {
namespace {

namespace fs = std::filesystem;

// The size of the record image: a freshly written file is exactly this long, and a longer file
// keeps its bytes behind it.
constexpr std::size_t ImageSize = sizeof(TScanDetails);

std::string Bytes(const TScanDetails& details) {
  // Copies the record's memory as it lies, so a comparison covers every byte, those behind each
  // text's length included.
  return std::string(reinterpret_cast<const char*>(&details), ImageSize);
}

TScanDetails SampleDetails() {
  TScanDetails details;
  details.ScannerName = "net:scanhost:pixma:1";
  details.ScannerSpeed = "2";
  details.ScanimagePath = "C:\\SANE\\BIN\\scanimage.exe";
  details.Resolution = "600";
  // A folder name with a non-ASCII character, so the round trip shows that multi-byte text comes
  // back as it went in.
  details.OutputDir = "C:\\Scans\\Büro\\";
  details.PMViewPath = "C:\\PMVIEW\\PMVIEW.EXE";
  return details;
}

// What the window tells after `written`, if anything.
std::optional<std::string> Told(const platform::FileStartWrite& written) {
  const auto text = SettingsMessage(written);
  // Copies the text into a std::string, so results compare directly with string literals and with
  // nullopt.
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::string ReadHostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unopenable file yields an empty string, which the save tests rely on where no
  // file may exist.
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteHostFile(const fs::path& path, const std::string& bytes) {
  // Truncates first, so a shorter content never leaves bytes of an earlier file behind.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A pattern that never repeats within a field, so a misplaced byte shows.
std::string PatternBytes(std::size_t size) {
  std::string bytes(size, '\0');
  // Byte i holds i modulo 251, so each of the first 251 offsets holds a different value.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

using testsupport::FileSizeLimit;
using testsupport::WithoutPrivileges;

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::MakeTempDirectory("morvid_settings_");
    // The OS/2 form of the temporary folder plus a backslash, the form WriteSettings and
    // ReadSettings take; value() throws when the folder has no such name, which fails the test at
    // once.
    programDir_ = platform::Os2Name(dir_.string()).value() + "\\";
  }
  void TearDown() override {
    // Tests leave the folder read-only, so the owner's rights are given back before it can be
    // emptied and removed.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  // The host path of the file that the functions read and write for programDir_.
  fs::path SettingsPath() const { return dir_ / "Settings.Mvd"; }

  // The names in the folder, hidden ones too, in order.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    // Listing the folder itself shows any entry a save leaves beside the record; sorting makes the
    // comparison independent of the order the directory gives.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  std::string programDir_;
};

TEST_F(SettingsFileTest, SavedDetailsLoadBackUnchanged) {
  const TScanDetails saved = SampleDetails();
  // ASSERT, so a failed save stops the test before a read of a missing file is compared.
  ASSERT_EQ(WriteSettings(saved, programDir_).failed, platform::FileStartWrite::Failed::Nothing);

  TScanDetails loaded;
  EXPECT_EQ(ReadSettings(loaded, programDir_), SettingsOutcome::Loaded);
  // Comparing whole images also covers the bytes behind each text's length, not only the texts.
  EXPECT_EQ(Bytes(loaded), Bytes(saved));
  EXPECT_EQ(loaded.OutputDir.View(), "C:\\Scans\\Büro\\");
}

TEST_F(SettingsFileTest, FileIsTheRecordImageWithTheBytesBehindEachText) {
  TScanDetails details;
  details.ScannerName = "abcdef";
  // Assigning the shorter text rewrites only the length and the leading characters, so "cdef" from
  // the first text stays behind it.
  details.ScannerName = "xy";
  details.PMViewPath = "C:\\PMVIEW\\PMVIEW.EXE";
  ASSERT_EQ(WriteSettings(details, programDir_).failed, platform::FileStartWrite::Failed::Nothing);

  const std::string file = ReadHostFile(SettingsPath());
  ASSERT_EQ(file.size(), ImageSize);
  // ScannerName is one length byte and 20 characters, 21 bytes: length 2, then "xy", the stale
  // "cdef" and 14 zero bytes.
  EXPECT_EQ(file.substr(0, 21), std::string("\x02xycdef") + std::string(14, '\0'));
  // PMViewPath's field starts at offset 1045; its length byte is 20, the length of the path that
  // follows it.
  EXPECT_EQ(file.substr(1045, 21), std::string("\x14" "C:\\PMVIEW\\PMVIEW.EXE"));
  EXPECT_EQ(file, Bytes(details));
}

TEST_F(SettingsFileTest, ShortFileReplacesOnlyTheLeadingBytes) {
  // The first 300 bytes end midway through ScanimagePath: only the first 22 characters of its
  // 25-character path lie inside them.
  const std::string file = Bytes(SampleDetails()).substr(0, 300);
  WriteHostFile(SettingsPath(), file);
  TScanDetails details;
  // A field that the short file never reaches, to show that the read leaves it as it was.
  details.PMViewPath = "kept";

  EXPECT_EQ(ReadSettings(details, programDir_), SettingsOutcome::Loaded);
  EXPECT_EQ(Bytes(details).substr(0, 300), file);
  EXPECT_EQ(details.ScannerSpeed.View(), "2");
  EXPECT_EQ(details.ScanimagePath.length, 25);
  // The length byte came from the file, but the last three characters lie beyond its end and keep
  // the zeros of the fresh record.
  EXPECT_EQ(details.ScanimagePath.View(), std::string("C:\\SANE\\BIN\\scanimage.") + std::string(3, '\0'));
  // Resolution lies wholly beyond the 300 bytes and stays empty.
  EXPECT_TRUE(details.Resolution.Empty());
  EXPECT_EQ(details.PMViewPath.View(), "kept");
}

TEST_F(SettingsFileTest, LongerFileKeepsItsLengthAndTailWhenSaved) {
  const std::string file = PatternBytes(2000);
  WriteHostFile(SettingsPath(), file);

  TScanDetails details;
  ASSERT_EQ(ReadSettings(details, programDir_), SettingsOutcome::Loaded);
  // Only the first ImageSize bytes of the 2000 go into the record.
  EXPECT_EQ(Bytes(details), file.substr(0, ImageSize));

  details.Resolution = "1200";
  ASSERT_EQ(WriteSettings(details, programDir_).failed, platform::FileStartWrite::Failed::Nothing);
  const std::string saved = ReadHostFile(SettingsPath());
  ASSERT_EQ(saved.size(), 2000u);
  EXPECT_EQ(saved.substr(0, ImageSize), Bytes(details));
  // The save rewrote the record part and kept the remaining 2000 - ImageSize bytes unchanged.
  EXPECT_EQ(saved.substr(ImageSize), file.substr(ImageSize));
}

TEST_F(SettingsFileTest, LengthByteAboveTheCapacityReadsAsTheCapacity) {
  std::string file = Bytes(SampleDetails());
  // ScannerName's length byte, far above its capacity of 20 characters.
  file[0] = static_cast<char>(255);
  WriteHostFile(SettingsPath(), file);

  TScanDetails details;
  ASSERT_EQ(ReadSettings(details, programDir_), SettingsOutcome::Loaded);
  // The sample name is exactly 20 characters, so it comes back whole once the length is cut to the
  // capacity.
  EXPECT_EQ(details.ScannerName.View(), "net:scanhost:pixma:1");
  // The next field reads as before, so the oversized length never spills into it.
  EXPECT_EQ(details.ScannerSpeed.View(), "2");
}

TEST_F(SettingsFileTest, LengthByteAboveTheCapacityNeverSplitsACharacter) {
  std::string file = Bytes(TScanDetails{});
  // One more than the capacity of 20.
  file[0] = static_cast<char>(21);
  file.replace(1, 20, std::string(19, 'a') + "\xC3");  // "\xC3\xA9" is "é"; its second byte lies behind the field
  WriteHostFile(SettingsPath(), file);

  TScanDetails details;
  ASSERT_EQ(ReadSettings(details, programDir_), SettingsOutcome::Loaded);
  // The length is cut to 20, then the lone lead byte at the end is dropped, which leaves 19
  // characters.
  EXPECT_EQ(details.ScannerName.View(), std::string(19, 'a'));
}

TEST_F(SettingsFileTest, NoFileIsAbsentWithoutAMessage) {
  TScanDetails details;
  EXPECT_EQ(ReadSettings(details, programDir_), SettingsOutcome::Absent);
  EXPECT_FALSE(fs::exists(SettingsPath()));
}

TEST_F(SettingsFileTest, UnreadableFileIsToldAndLeavesTheDetailsEmpty) {
  struct Case {
    const char* what;
    void (*make)(const fs::path&);
    SettingsOutcome outcome;
    std::string text;
  };
  // An empty file opens but yields no bytes, so it is NotRead; a directory or a link to a device
  // gives NotOpened.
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
    // Clears what the previous case made, whether file, directory or link.
    fs::remove_all(SettingsPath());
    c.make(SettingsPath());
    TScanDetails details;
    const SettingsOutcome outcome = ReadSettings(details, programDir_);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(SettingsMessage(outcome), std::optional<std::string_view>(c.text));
    // A failed read puts nothing into the record, which stays all zero.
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
    // Gives the folder its owner's rights back after the previous case, so the old file can be
    // made.
    fs::permissions(dir_, fs::perms::owner_all);
    if (c.fileExists) WriteHostFile(SettingsPath(), "old");
    // Leaves read and search but no write, on the file or on the folder as the case says.
    fs::permissions(c.readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    platform::FileStartWrite written;
    {
      // Privileges are dropped for the save only, so the permission bits apply; the ASSERT keeps
      // the case from running with rights that pass over them.
      WithoutPrivileges unprivileged;
      ASSERT_TRUE(unprivileged.Active());
      written = WriteSettings(SampleDetails(), programDir_);
    }
    EXPECT_EQ(Told(written), "File: SETTINGS.MVD could not be opened or created");
    // The old file is untouched; where there was none, none is made (ReadHostFile gives "" for a
    // missing file).
    EXPECT_EQ(ReadHostFile(SettingsPath()), c.fileExists ? "old" : "");
    EXPECT_EQ(fs::exists(SettingsPath()), c.fileExists);
  }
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
    // Both are told just as a file that cannot be opened or created.
    EXPECT_EQ(Told(WriteSettings(SampleDetails(), programDir_)), "File: SETTINGS.MVD could not be opened or created");
  }
}

// A save cut short by a real file-size limit, at its first byte or midway:
// the old file keeps every byte, link targets included, and no new file is
// left beside it.
TEST_F(SettingsFileTest, SaveCutShortLeavesTheOldFileAndIsTold) {
  struct Case {
    const char* what;
    rlim_t limit;
    std::optional<std::string> old;  // the file before, if any
    bool throughLink;
  };
  // 2000 bytes, longer than the record, for the cases where the old file has a tail.
  const std::string longer = PatternBytes(2000);
  // Limits below the record's size stop the save midway; 1500 lets the record through but not the
  // whole 2000-byte file that a save over a longer file writes.
  const Case cases[] = {
      {"no file, nothing may be written", 0, std::nullopt, false},
      {"no file, a part may be written", 1000, std::nullopt, false},
      {"a record, a part may be written", 1000, Bytes(TScanDetails{}), false},
      {"a longer file, a part of its tail may be written", 1500, longer, false},
      {"a short file, a part may be written", 1000, "old", false},
      {"a link to a short file, a part may be written", 1000, "old", true},
      {"a link to a longer file, nothing may be written", 0, longer, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case, so entries left by an earlier case can neither hide nor fake a
    // leftover.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    // Through a link, the old bytes live in shared.Mvd and Settings.Mvd only names them.
    const fs::path target = c.throughLink ? dir_ / "shared.Mvd" : SettingsPath();
    if (c.old) WriteHostFile(target, *c.old);
    if (c.throughLink) fs::create_symlink(target, SettingsPath());
    platform::FileStartWrite written;
    {
      // The limit holds only within this block; the Active check makes sure it was really set.
      FileSizeLimit limit(c.limit);
      ASSERT_TRUE(limit.Active());
      written = WriteSettings(SampleDetails(), programDir_);
    }
    EXPECT_EQ(Told(written), "File: SETTINGS.MVD could not be written");
    // No file is made where none was, and an old file, a link's target included, keeps every byte.
    EXPECT_EQ(fs::exists(target), c.old.has_value());
    if (c.old) {
      EXPECT_EQ(ReadHostFile(target), *c.old);
    }
    std::vector<std::string> left;
    if (c.old || c.throughLink) left.push_back("Settings.Mvd");
    if (c.throughLink) left.push_back("shared.Mvd");
    // Exactly the old names remain; any other entry would be a new file that the failed save left
    // behind.
    EXPECT_EQ(Entries(), left);
  }
}

// People link the file to share one set of entries, by a symbolic link or
// by a second name: the save reaches the shared file and the link stays.
TEST_F(SettingsFileTest, LinkedFileIsWrittenThrough) {
  struct Case {
    const char* what;
    void (*link)(const fs::path& target, const fs::path& name);
  };
  const Case cases[] = {
      {"symbolic link", [](const fs::path& t, const fs::path& n) { fs::create_symlink(t, n); }},
      {"second name", [](const fs::path& t, const fs::path& n) { fs::create_hard_link(t, n); }},
  };
  const std::string longer = PatternBytes(2000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "shared");
    const fs::path target = dir_ / "shared" / "team.Mvd";
    WriteHostFile(target, longer);
    // Settings.Mvd becomes a link to, or a second name for, the 2000-byte shared file.
    c.link(target, SettingsPath());
    EXPECT_EQ(Told(WriteSettings(SampleDetails(), programDir_)), std::nullopt);
    // The save writes the record over the target's first ImageSize bytes and keeps its tail.
    EXPECT_EQ(ReadHostFile(target), Bytes(SampleDetails()) + longer.substr(ImageSize));
    // The name still leads to the shared file, so the save did not put a file of its own in its
    // place.
    EXPECT_TRUE(fs::equivalent(SettingsPath(), target));
  }
  // A dangling link is followed as ever: the save makes the file it names.
  fs::remove(dir_ / "shared" / "team.Mvd");
  fs::remove(SettingsPath());
  // Now a dangling link that names a file which no longer exists.
  fs::create_symlink(dir_ / "shared" / "team.Mvd", SettingsPath());
  ASSERT_EQ(WriteSettings(SampleDetails(), programDir_).failed, platform::FileStartWrite::Failed::Nothing);
  // The new file holds only the record, with no tail.
  EXPECT_EQ(ReadHostFile(dir_ / "shared" / "team.Mvd"), Bytes(SampleDetails()));
}

// A regular file is replaced by a new one that takes its mode; only the
// record is left in the folder.
TEST_F(SettingsFileTest, ReplacedFileKeepsItsMode) {
  // Owner read and write only, then owner and group read and write plus others' read.
  for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                               fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::group_write | fs::perms::others_read}) {
    // The mode as a number names the case in a failure.
    SCOPED_TRACE(static_cast<int>(mode));
    // Each pass starts from a short file, so the save has an old file to replace.
    WriteHostFile(SettingsPath(), "old");
    fs::permissions(SettingsPath(), mode);
    EXPECT_EQ(Told(WriteSettings(SampleDetails(), programDir_)), std::nullopt);
    EXPECT_EQ(ReadHostFile(SettingsPath()), Bytes(SampleDetails()));
    // The replacing file carries the old file's mode.
    EXPECT_EQ(fs::status(SettingsPath()).permissions(), mode);
    // No temporary file is left beside the record.
    EXPECT_EQ(Entries(), std::vector<std::string>{"Settings.Mvd"});
  }
}

// What the file system will not do after the record is written takes
// nothing from it: a mode FUSE's FAT cannot set, a folder whose flush
// fails once the record has the name. The save is told as a success.
TEST_F(SettingsFileTest, SaveWhoseModeOrFolderFlushIsRefusedIsStillASave) {
  struct Case {
    const char* what;
    long refused;
    int error;
    fs::perms modeAfter;  // the old file's is 0660; the new one is made without the group's write under umask 022
  };
  const fs::perms ownerAndGroup =
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write;
  const Case cases[] = {
      {"fchmod refused as FUSE's FAT refuses it", SYS_fchmod, ENOSYS, ownerAndGroup & ~fs::perms::group_write},
      {"the folder's flush refused", SYS_fsync, EIO, ownerAndGroup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteHostFile(SettingsPath(), "old");
    fs::permissions(SettingsPath(), ownerAndGroup);
    // The save runs in a child, so the refused system call and the umask stay there and do not
    // touch the test process.
    const pid_t child = fork();
    if (child == 0) {
      // With umask 022 a new file lacks group write, so a refused fchmod shows as that missing
      // bit.
      umask(022);
      // 77 tells the parent that the call could not be refused here; _exit leaves the child
      // without running the test program's cleanup or flushing its copied buffers.
      if (!testsupport::RefuseSystemCall(c.refused, c.error)) _exit(77);
      // Exit 1 when the save gave a message, 0 when it was told as a success.
      _exit(SettingsMessage(WriteSettings(SampleDetails(), programDir_)) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // A skip ends the whole test, the later case included.
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "seccomp is not available here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save was told as failed";
    EXPECT_EQ(ReadHostFile(SettingsPath()), Bytes(SampleDetails()));
    // 0640 where fchmod was refused and the umask had the last word; 0660 where only the folder's
    // flush was refused.
    EXPECT_EQ(fs::status(SettingsPath()).permissions(), c.modeAfter);
    EXPECT_EQ(Entries(), std::vector<std::string>{"Settings.Mvd"});
  }
}

TEST_F(SettingsFileTest, FileNameIsCutAt255Characters) {
  // A directory whose full name is 250 characters leaves room for "Setti".
  ASSERT_LT(programDir_.size(), 240u) << "temporary directory name too long for this test";
  // Leaves room for the backslash: with a 30-character programDir_ the name is 219 characters, and
  // 30 + 219 + 1 = 250.
  const std::size_t nameLength = 250 - programDir_.size() - 1;
  const fs::path deep = dir_ / std::string(nameLength, 'd');
  fs::create_directory(deep);
  const std::string deepDir = programDir_ + std::string(nameLength, 'd') + "\\";
  ASSERT_EQ(deepDir.size(), 250u);
  // A name may have at most 255 characters, so 255 - 250 = 5 characters of Settings.Mvd remain.
  EXPECT_EQ(SettingsFileName(deepDir), deepDir + "Setti");

  ASSERT_EQ(WriteSettings(SampleDetails(), deepDir).failed, platform::FileStartWrite::Failed::Nothing);
  EXPECT_TRUE(fs::exists(deep / "Setti"));
  TScanDetails details;
  // The read finds the record under the same cut name.
  EXPECT_EQ(ReadSettings(details, deepDir), SettingsOutcome::Loaded);
}

}  // namespace
}  // namespace morvid
