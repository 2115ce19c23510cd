// The safe write on real file systems, by real users, under real refusals:
// each case runs the writer in a child process of its own, which may take
// other user and group ids (when the test runs as root) and have a system
// call refused by a seccomp filter, as FUSE's FAT or a share refuses it.
#include "platform/replaced_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_bytes.h"
#include "platform/hidden_file.h"
#include "platform/os2_names.h"
#include "testsupport/exfat_mount.h"
#include "testsupport/refused_system_call.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_directory.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Ids no account has: the kernel needs none to exist.
constexpr uid_t Owner = 4201;    // whose file it is
constexpr uid_t Scanner = 4202;  // who scans; the group of the same number is the scanner's own
constexpr gid_t Team = 4203;     // a group both are in
constexpr gid_t Outside = 4204;  // a group the scanner is not in

const std::string OldBytes = "the old page";
const std::string NewBytes = "the new page, longer than the old one";

void WriteHostFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file of `owner`:`group` with `mode` and the old bytes.
void MakeOldFile(const fs::path& path, uid_t owner, gid_t group, mode_t mode) {
  WriteHostFile(path, OldBytes);
  ASSERT_EQ(chown(path.c_str(), owner, group), 0);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

void MakeFolder(const fs::path& path, uid_t owner, gid_t group, mode_t mode) {
  fs::create_directories(path);
  ASSERT_EQ(chown(path.c_str(), owner, group), 0);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

std::vector<std::string> HiddenEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".")) names.push_back(entry.path().filename());
  }
  return names;
}

// Writes `text` down a pipe, which takes no position.
void Send(int pipe, const std::string& text) {
  for (std::size_t sent = 0; sent < text.size();) {
    const ssize_t count = write(pipe, text.data() + sent, text.size() - sent);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    sent += static_cast<std::size_t>(count);
  }
}

bool ValidUtf8(std::string_view text) {
  for (std::size_t index = 0; index < text.size();) {
    const auto lead = static_cast<unsigned char>(text[index]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                                 : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
    if (length == 0 || index + length > text.size()) return false;
    for (std::size_t next = 1; next < length; ++next) {
      if ((static_cast<unsigned char>(text[index + next]) & 0xC0) != 0x80) return false;
    }
    index += length;
  }
  return true;
}

// Who writes, and what the system refuses the writer.
struct Writer {
  std::optional<uid_t> user;  // another user, in the group of its own number and in `groups`
  std::vector<gid_t> groups;
  long refusedCall = -1;
  int refusedWith = 0;
};

Writer Refusing(long call, int error) { return {std::nullopt, {}, call, error}; }
Writer User(uid_t user, std::vector<gid_t> groups = {}) { return {user, std::move(groups), -1, 0}; }
const Writer Self{std::nullopt, {}, -1, 0};

// What the writer saw, told back by the child.
struct Written {
  std::string setup;  // why the child could not become the writer
  std::string openFailure;
  int error = -1;
  std::string failure;
  std::vector<std::string> notes;
  std::vector<std::string> hiddenBeforeCommit;
};

std::string Encode(const Written& written) {
  std::string text = "setup " + written.setup + "\nopen " + written.openFailure + "\nerror " +
                     std::to_string(written.error) + "\nfailure " + written.failure + "\n";
  for (const std::string& note : written.notes) text += "note " + note + "\n";
  return text;
}

Written Unwritten(std::string why) {
  Written written;
  written.setup = std::move(why);
  return written;
}

Written Decode(const std::string& text) {
  Written written;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t blank = line.find(' ');
    const std::string key = line.substr(0, blank);
    const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (key == "setup") written.setup = value;
    if (key == "open") written.openFailure = value;
    if (key == "error") written.error = std::stoi(value);
    if (key == "failure") written.failure = value;
    if (key == "note") written.notes.push_back(value);
  }
  return written;
}

// What the runner does to the name while the content is written, as the
// test's own user (root, when the table runs its users' rows).
using MidWrite = std::function<void(const fs::path& target)>;

// Long enough for any writer; a writer that waits on something (a FIFO)
// is killed after it.
constexpr int WriterLimitMs = 30000;

// The next line from `descriptor` within the writer's time limit; what has
// come when it ends or the time is up.
std::string ReadLineWithin(int descriptor, int limitMs = WriterLimitMs) {
  std::string line;
  pollfd ready{descriptor, POLLIN, 0};
  while (!line.ends_with('\n') && poll(&ready, 1, limitMs) == 1) {
    char byte = 0;
    if (read(descriptor, &byte, 1) != 1) break;
    line += byte;
  }
  return line;
}

// In the child: becomes the writer, writes the new bytes into `target`
// through the safe write, says so on `report`, waits for a byte on `go`
// while the runner acts, commits, and reports what it saw.
Written WriteAsChild(const fs::path& target, OtherEntries others, const Writer& writer, int report, int go) {
  Written written;
  if (writer.user && (setgroups(writer.groups.size(), writer.groups.data()) != 0 || setgid(*writer.user) != 0 ||
                      setuid(*writer.user) != 0)) {
    written.setup = std::string("cannot become the writer: ") + std::strerror(errno);
    return written;
  }
  umask(022);
  if (writer.refusedCall >= 0 && !testsupport::RefuseSystemCall(writer.refusedCall, writer.refusedWith)) {
    written.setup = std::string("seccomp is not available: ") + std::strerror(errno);
    return written;
  }
  ReplacedFile file = ReplacedFile::Open(target.string(), others);
  if (!file.Ready()) {
    written.openFailure = file.Failure();
    return written;
  }
  if (WriteAt(file.Descriptor(), std::as_bytes(std::span(NewBytes)), 0) != 0) {
    written.setup = "the new bytes could not be written";
    return written;
  }
  Send(report, "written\n");
  char byte = 0;
  if (read(go, &byte, 1) != 1) {
    written.setup = "the runner went away";
    return written;
  }
  const ReplacedFile::Committed done = file.Commit();
  written.error = done.error;
  written.failure = done.failure;
  written.notes = done.notes;
  return written;
}

// Writes through the safe write as `writer`, in a child; runs `midWrite`
// and lists the hidden files between the writing and the commit, here, as
// the runner, who may read folders the writer may not.
Written WriteInChild(const fs::path& target, OtherEntries others, const Writer& writer, const MidWrite& midWrite) {
  int report[2];
  int go[2];
  if (pipe2(report, O_CLOEXEC) != 0) return Unwritten("no pipe");
  if (pipe2(go, O_CLOEXEC) != 0) return Unwritten("no pipe");
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    close(go[1]);
    Send(report[1], Encode(WriteAsChild(target, others, writer, report[1], go[0])));
    _exit(0);
  }
  close(report[1]);
  close(go[0]);
  std::string text = ReadLineWithin(report[0]);
  std::vector<std::string> hidden;
  if (text == "written\n") {
    text.clear();
    if (midWrite) midWrite(target);
    hidden = HiddenEntries(target.parent_path());
    Send(go[1], "g");
  }
  close(go[1]);
  // Its report ends when the writer does.
  bool ended = false;
  pollfd ready{report[0], POLLIN, 0};
  while (!ended && poll(&ready, 1, WriterLimitMs) == 1) {
    char buffer[4096];
    const ssize_t count = read(report[0], buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    ended = count <= 0;
    if (count > 0) text.append(buffer, static_cast<std::size_t>(count));
  }
  close(report[0]);
  // A writer still busy is waiting on something it should never have waited on.
  if (!ended && child > 0) kill(child, SIGKILL);
  if (child > 0) waitpid(child, nullptr, 0);
  if (!ended) return Unwritten("the writer did not end by itself");
  Written written = Decode(text);
  written.hiddenBeforeCommit = std::move(hidden);
  return written;
}

class ReplacedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = testsupport::MakeTempDirectory("morvid-replaced-");
    // Other users' writers reach their folders through it.
    fs::permissions(work_, fs::perms::others_exec, fs::perm_options::add);
  }
  void TearDown() override { fs::remove_all(work_); }

  fs::path work_;
};

// Repeated `count` times.
std::string Times(std::string_view text, int count) {
  std::string repeated;
  for (int index = 0; index < count; ++index) repeated += text;
  return repeated;
}

TEST(HiddenFileNames, LongNamesAreCutBetweenCharactersWithinAFileSystemsLimit) {
  struct Row {
    const char* what;
    std::string name;
  };
  const Row rows[] = {
      {"short", "page.pnm"},
      {"240 bytes of three-byte characters", Times("€", 80)},
      {"255 bytes of two-byte characters behind one byte", "a" + Times("é", 127)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string stem = HiddenFileStem(row.name);
    const std::string hidden = stem + "abcd0123";
    EXPECT_TRUE(ValidUtf8(hidden));
    EXPECT_LE(hidden.size(), 255u);
    EXPECT_TRUE(stem.starts_with("." + row.name.substr(0, 150)));
    EXPECT_TRUE(IsHiddenFileOf(hidden, row.name));
    for (const std::string& other : {stem + "abcd012", stem + "abcd01234", stem + "ABCD0123", stem + "abcd-123",
                                     "." + row.name + ".new-abcd0123", row.name}) {
      EXPECT_FALSE(IsHiddenFileOf(other, row.name)) << other;
    }
  }
}

// A case of the safe-write table: a name prepared in a folder of its own,
// written by `writer`, with `midWrite` done to it meanwhile.
struct Row {
  const char* what;
  bool onExfat = false;
  std::string name;
  std::function<void(const fs::path& folder, const fs::path& target)> prepare;
  Writer writer;
  MidWrite midWrite = nullptr;
  // Expected:
  std::string bytes = "";
  int error = 0;
  std::string failure = "";  // "{folder}" stands for the case's folder, as an OS/2 name
  std::vector<std::string> notes = {};
  std::optional<mode_t> mode = std::nullopt;  // nothing: the old file's
  std::optional<gid_t> group = std::nullopt;  // nothing: the old file's
  std::size_t hiddenLeft = 0;
  std::string secondName = "";  // another name of the old file, which must see the new bytes too
  std::size_t hiddenWhileWritten = 1;  // none when the content waits in a file with no name
  std::string openFailure = "";  // Open refuses the name, and it is left as it was
  std::optional<uid_t> owner = std::nullopt;  // nothing: the old file's
  bool imageOnly = false;  // the settings record follows links, so the case is the image's alone
  std::function<void(const fs::path& folder)> alsoTrue = nullptr;
};

std::string WithFolder(std::string text, const fs::path& folder) {
  if (const std::size_t at = text.find("{folder}"); at != std::string::npos)
    text.replace(at, 8, Os2Name(folder.string()).value_or(folder.string()));
  return text;
}

const std::string NewFileNote = "the file it held was moved or removed while it was written, so this is a new file";

class SafeWriteTable : public ReplacedFileTest {
 protected:
  void TearDown() override {
    for (const fs::path& mounted : mounts_) umount2(mounted.c_str(), MNT_DETACH);
    ReplacedFileTest::TearDown();
  }

  // A file system of `megabytes` at `folder`, gone with the test.
  void MountSmall(const fs::path& folder, int megabytes) {
    fs::create_directories(folder);
    const std::string options = "size=" + std::to_string(megabytes) + "m,mode=1777";
    ASSERT_EQ(mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()), 0) << std::strerror(errno);
    mounts_.push_back(folder);
  }

  // Every row in both modes: the image of a ">" (a link at the name is
  // replaced) and the settings record (a link is followed). Afterwards the
  // name holds the right bytes with the old file's owner, group and mode
  // (or the ones told), and the writer heard what it should.
  void Run(std::span<const Row> rows) {
    const std::optional<testsupport::ExfatMount> exfat =
        geteuid() == 0 ? std::optional<testsupport::ExfatMount>(std::in_place, work_) : std::nullopt;
    std::vector<std::string> skipped;
    int index = 0;
    for (const Row& row : rows) {
      if (row.onExfat && !exfat->Unavailable().empty()) {
        skipped.push_back(std::string(row.what) + ": " + exfat->Unavailable());
        continue;
      }
      for (const OtherEntries others : {OtherEntries::LinkReplaced, OtherEntries::LinkFollowed}) {
        if (row.imageOnly && others == OtherEntries::LinkFollowed) continue;
        const std::string mode = others == OtherEntries::LinkReplaced ? "image" : "settings";
        SCOPED_TRACE(std::string(row.what) + ", " + mode);
        const fs::path folder = row.onExfat ? exfat->Folder() : work_ / ("case " + std::to_string(++index));
        RunRow(row, others, folder);
        if (row.onExfat) fs::remove(folder / row.name);
      }
    }
    if (!skipped.empty() && !HasFailure()) {
      std::string why;
      for (const std::string& line : skipped) why += "\n  " + line;
      GTEST_SKIP() << "cases not run:" << why;
    }
  }

 private:
  static void RunRow(const Row& row, OtherEntries others, const fs::path& folder) {
    const fs::path target = folder / row.name;
    row.prepare(folder, target);
    struct stat old {};
    const bool hadOld = lstat(target.c_str(), &old) == 0;

    const Written written = WriteInChild(target, others, row.writer, row.midWrite);
    ASSERT_EQ(written.setup, "");
    ASSERT_EQ(written.openFailure, row.openFailure);
    if (!row.openFailure.empty()) {
      // Refused before anything was written: the entry is as it was.
      struct stat now {};
      ASSERT_EQ(lstat(target.c_str(), &now), 0);
      EXPECT_EQ(now.st_ino, old.st_ino);
      EXPECT_EQ(now.st_mode, old.st_mode);
      EXPECT_TRUE(HiddenEntries(folder).empty());
      return;
    }
    EXPECT_EQ(written.error, row.error);
    EXPECT_EQ(written.failure, WithFolder(row.failure, folder));
    EXPECT_EQ(written.notes, row.notes);
    struct stat now {};
    ASSERT_EQ(stat(target.c_str(), &now), 0);
    // Read only when it is as long as it should be: a sparse file may be huge.
    EXPECT_EQ(static_cast<std::size_t>(now.st_size), row.bytes.size());
    if (static_cast<std::size_t>(now.st_size) == row.bytes.size()) {
      EXPECT_EQ(testsupport::ReadFile(target), row.bytes);
    }
    ASSERT_TRUE(hadOld || (row.owner && row.group && row.mode)) << "a row without an old file says what the new has";
    EXPECT_EQ(now.st_uid, row.owner.value_or(old.st_uid));
    EXPECT_EQ(now.st_gid, row.group.value_or(old.st_gid));
    EXPECT_EQ(now.st_mode & 07777, row.mode.value_or(old.st_mode & 07777));
    // The new file had a name a file system takes, and only that one
    // file is there, unless another took its place.
    ASSERT_EQ(written.hiddenBeforeCommit.size(), row.hiddenWhileWritten);
    for (const std::string& hidden : written.hiddenBeforeCommit) {
      EXPECT_TRUE(IsHiddenFileOf(hidden, row.name)) << hidden;
      EXPECT_TRUE(ValidUtf8(hidden));
      EXPECT_LE(hidden.size(), 255u);
    }
    const std::vector<std::string> left = HiddenEntries(folder);
    EXPECT_EQ(left.size(), row.hiddenLeft);
    if (row.hiddenLeft == 1) {
      EXPECT_EQ(testsupport::ReadFile(folder / left[0]), "someone else's");
    }
    if (!row.secondName.empty()) {
      EXPECT_EQ(testsupport::ReadFile(folder / row.secondName), row.bytes);
      EXPECT_TRUE(fs::equivalent(folder / row.secondName, target));
    }
    if (row.alsoTrue) row.alsoTrue(folder);
  }

  std::vector<fs::path> mounts_;
};

// The rows the writer's own user can run.
TEST_F(SafeWriteTable, TheWritersOwnFolderKeepsTheOldFilesModeAndOtherNames) {
  const uid_t self = geteuid();
  const gid_t selfGroup = getegid();
  const Row rows[] = {
      {"the mode refused as FUSE's FAT refuses it", false, "a.pnm",
       [&](const fs::path& folder, const fs::path& target) {
         MakeFolder(folder, self, selfGroup, 0755);
         MakeOldFile(target, self, selfGroup, 0664);
       },
       Refusing(SYS_fchmod, ENOSYS), nullptr, NewBytes, 0, "",
       {"its mode could not be kept: Function not implemented"}, 0644, std::nullopt},
      {"another file moved onto the new file's name before the commit", false, "a.pnm",
       [&](const fs::path& folder, const fs::path& target) {
         MakeFolder(folder, self, selfGroup, 0755);
         MakeOldFile(target, self, selfGroup, 0644);
         WriteHostFile(folder / "theirs", "someone else's");
       },
       Self,
       [](const fs::path& target) {
         for (const std::string& hidden : HiddenEntries(target.parent_path())) {
           fs::rename(target.parent_path() / "theirs", target.parent_path() / hidden);
         }
       },
       OldBytes, EEXIST, "another file took the place of its new file while it was written", {}, std::nullopt,
       std::nullopt, 1},
      {"a file with a second name", false, "a.pnm",
       [&](const fs::path& folder, const fs::path& target) {
         MakeFolder(folder, self, selfGroup, 0755);
         MakeOldFile(target, self, selfGroup, 0640);
         fs::create_hard_link(target, folder / "second.pnm");
       },
       Self, nullptr, NewBytes, 0, "", {}, std::nullopt, std::nullopt, 0, "second.pnm"},
      {"the folder's flush refused", false, "a.pnm",
       [&](const fs::path& folder, const fs::path& target) {
         MakeFolder(folder, self, selfGroup, 0755);
         MakeOldFile(target, self, selfGroup, 0644);
       },
       Refusing(SYS_fsync, EIO), nullptr, NewBytes, 0, "",
       {"its folder could not be flushed to disk: Input/output error"}, std::nullopt, std::nullopt},
      {.what = "a FIFO at the name: refused at once, never opened",
       .name = "a.pnm",
       .prepare =
           [&](const fs::path& folder, const fs::path& target) {
             MakeFolder(folder, self, selfGroup, 0755);
             ASSERT_EQ(mkfifo(target.c_str(), 0666), 0);
           },
       .writer = Self,
       .openFailure = "it is a FIFO (a named pipe), not a file"},
  };
  Run(rows);
}

// The rows of other users, which need root to become them, and of other
// file systems, which need root to mount them.
TEST_F(SafeWriteTable, OtherUsersFilesAndOtherFileSystemsAreWrittenOnlyWhereTheyStillAre) {
  if (geteuid() != 0) GTEST_SKIP() << "becoming other users and mounting file systems needs root";
  const std::string longName = Times("€", 80);
  // Another user's file in a sticky folder, written in place.
  const auto othersFileInStickyFolder = [](const fs::path& folder, const fs::path& target) {
    MakeFolder(folder, 0, 0, 01777);
    MakeOldFile(target, Owner, Owner, 0666);
  };
  const auto fillUp = [](const fs::path& target) {
    std::ofstream filler(target.parent_path() / "filler", std::ios::binary);
    const std::string block(65536, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  };
  const Row rows[] = {
      {"a group folder: another member's file", false, "a.pnm",
       [](const fs::path& folder, const fs::path& target) {
         MakeFolder(folder, 0, Team, 02770);
         MakeOldFile(target, Owner, Team, 0660);
       },
       User(Scanner, {Team}), nullptr, NewBytes, 0, "", {}, std::nullopt, std::nullopt},
      {"a group folder: the scanner's own file of the group", false, "a.pnm",
       [](const fs::path& folder, const fs::path& target) {
         MakeFolder(folder, 0, Team, 0770);
         MakeOldFile(target, Scanner, Team, 0660);
       },
       User(Scanner, {Team}), nullptr, NewBytes, 0, "", {}, std::nullopt, std::nullopt},
      {"a group folder: the scanner's own file of a group it is not in", false, "a.pnm",
       [](const fs::path& folder, const fs::path& target) {
         MakeFolder(folder, 0, Team, 0770);
         MakeOldFile(target, Scanner, Outside, 0660);
       },
       User(Scanner, {Team}), nullptr, NewBytes, 0, "",
       {"its group could not be kept: Operation not permitted"}, std::nullopt, Scanner},
      {"a sticky shared folder: another user's file that all may write", false, "a.pnm", othersFileInStickyFolder,
       User(Scanner), nullptr, NewBytes, 0, "", {}, std::nullopt, std::nullopt},
      {"a name of 240 bytes of three-byte characters on exFAT", true, longName,
       [&](const fs::path&, const fs::path& target) { WriteHostFile(target, OldBytes); }, Self, nullptr, NewBytes, 0,
       "", {}, std::nullopt, std::nullopt},
      {"a folder that may not be written with a file that may", false, "a.pnm",
       [](const fs::path& folder, const fs::path& target) {
         MakeFolder(folder, 0, 0, 0755);
         MakeOldFile(target, Scanner, Scanner, 0600);
       },
       User(Scanner), nullptr, NewBytes, 0, "", {}, std::nullopt, std::nullopt, 0, "", 0},
      {.what = "a sticky shared folder: another user's file renamed away by its owner while it was written",
       .name = "a.pnm",
       .prepare = othersFileInStickyFolder,
       .writer = User(Scanner),
       .midWrite = [](const fs::path& target) { fs::rename(target, target.parent_path() / "moved.pnm"); },
       .bytes = NewBytes,
       .notes = {NewFileNote},
       .mode = 0644,
       .group = Scanner,
       .owner = Scanner,
       .alsoTrue = [](const fs::path& folder) { EXPECT_EQ(testsupport::ReadFile(folder / "moved.pnm"), OldBytes); }},
      {.what = "a sticky shared folder: another user's file removed by its owner while it was written",
       .name = "a.pnm",
       .prepare = othersFileInStickyFolder,
       .writer = User(Scanner),
       .midWrite = [](const fs::path& target) { fs::remove(target); },
       .bytes = NewBytes,
       .notes = {NewFileNote},
       .mode = 0644,
       .group = Scanner,
       .owner = Scanner},
      {.what = "a sticky shared folder: another user's file renamed away, and another file put at its name",
       .name = "a.pnm",
       .prepare = othersFileInStickyFolder,
       .writer = User(Scanner),
       .midWrite =
           [](const fs::path& target) {
             fs::rename(target, target.parent_path() / "moved.pnm");
             WriteHostFile(target, "someone else's");
           },
       .bytes = "someone else's",
       .error = EEXIST,
       .failure = "the file at its name was moved or removed while it was written, and another file has its name "
                  "now; the new content is kept as {folder}\\a-2.pnm",
       .mode = 0644,
       .group = 0,
       .owner = 0,
       .alsoTrue =
           [](const fs::path& folder) {
             EXPECT_EQ(testsupport::ReadFile(folder / "moved.pnm"), OldBytes);
             EXPECT_EQ(testsupport::ReadFile(folder / "a-2.pnm"), NewBytes);
           }},
      {.what = "a sticky shared folder: another user's FIFO at the name",
       .name = "a.pnm",
       .prepare =
           [](const fs::path& folder, const fs::path& target) {
             MakeFolder(folder, 0, 0, 01777);
             ASSERT_EQ(mkfifo(target.c_str(), 0666), 0);
             ASSERT_EQ(chown(target.c_str(), Owner, Owner), 0);
           },
       .writer = User(Scanner),
       .openFailure = "it is a FIFO (a named pipe), not a file"},
      {.what = "a sticky shared folder: another user's link at the name",
       .name = "a.pnm",
       .prepare =
           [](const fs::path& folder, const fs::path& target) {
             MakeFolder(folder, 0, 0, 01777);
             MakeOldFile(folder / "theirs.pnm", Owner, Owner, 0666);
             fs::create_symlink("theirs.pnm", target);
             ASSERT_EQ(lchown(target.c_str(), Owner, Owner), 0);
           },
       .writer = User(Scanner),
       .openFailure = "it is another user's link in a shared folder, which only its owner may replace",
       .imageOnly = true},
      {.what = "another user's sparse file of 10 GB on a file system of 16 MB",
       .name = "a.pnm",
       .prepare =
           [this](const fs::path& folder, const fs::path& target) {
             MountSmall(folder, 16);
             MakeOldFile(target, Owner, Owner, 0666);
             fs::resize_file(target, std::uintmax_t{10} << 30);
           },
       .writer = User(Scanner),
       .bytes = NewBytes},
      {.what = "the disk full when another user's empty file is written in place",
       .name = "a.pnm",
       .prepare =
           [this](const fs::path& folder, const fs::path& target) {
             MountSmall(folder, 1);
             MakeOldFile(target, Owner, Owner, 0666);
             fs::resize_file(target, 0);
           },
       .writer = User(Scanner),
       .midWrite = fillUp,
       .error = ENOSPC,
       .failure = "no room could be reserved for it: No space left on device; the new content is kept as "
                  "{folder}\\a-2.pnm",
       .alsoTrue = [](const fs::path& folder) { EXPECT_EQ(testsupport::ReadFile(folder / "a-2.pnm"), NewBytes); }},
      {.what = "a drop-box folder that may be written, not read: nothing to flush, nothing to tell",
       .name = "a.pnm",
       .prepare = [](const fs::path& folder, const fs::path&) { MakeFolder(folder, 0, 0, 0733); },
       .writer = User(Scanner),
       .bytes = NewBytes,
       .mode = 0644,
       .group = Scanner,
       .owner = Scanner},
  };
  Run(rows);
}

// A folder moved while the content was written: the file is where the
// folder is now, and the writer is told so.
TEST_F(ReplacedFileTest, TheFileIsWhereItsFolderWasMovedTo) {
  for (const OtherEntries others : {OtherEntries::LinkReplaced, OtherEntries::LinkFollowed}) {
    SCOPED_TRACE(others == OtherEntries::LinkReplaced ? "image" : "settings");
    const fs::path before = work_ / "scans";
    const fs::path after = work_ / "moved scans";
    fs::remove_all(after);
    fs::create_directory(before);
    WriteHostFile(before / "a.pnm", OldBytes);
    ReplacedFile file = ReplacedFile::Open((before / "a.pnm").string(), others);
    ASSERT_TRUE(file.Ready()) << file.Failure();
    ASSERT_EQ(WriteAt(file.Descriptor(), std::as_bytes(std::span(NewBytes)), 0), 0);
    fs::rename(before, after);
    const ReplacedFile::Committed done = file.Commit();
    EXPECT_EQ(done.error, 0) << done.failure;
    EXPECT_EQ(done.where, (after / "a.pnm").string());
    EXPECT_EQ(done.notes, std::vector<std::string>{"its folder was moved while it was written: it is now " +
                                                   *Os2Name((after / "a.pnm").string())});
    EXPECT_EQ(testsupport::ReadFile(after / "a.pnm"), NewBytes);
    EXPECT_FALSE(fs::exists(before));
    EXPECT_TRUE(HiddenEntries(after).empty());
  }
}

// A writer that dies, by SIGKILL, leaves its hidden file behind: the next
// Open of the name removes it. A living writer's stays, and so does one
// whose program, which inherited the file as its output, still runs.
// Nothing of another name, pattern or kind is touched.
TEST_F(ReplacedFileTest, OpenRemovesTheHiddenFilesOfDeadWritersOnly) {
  struct Row {
    const char* what;
    bool killWriter;
    bool programLives;
    bool removed;
  };
  const Row rows[] = {
      {"the writer was killed", true, false, true},
      {"the writer lives", false, false, false},
      {"the writer was killed, its program lives", true, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path folder = work_ / "scans";
    fs::remove_all(folder);
    fs::create_directory(folder);
    const fs::path target = folder / "a.pnm";
    WriteHostFile(target, OldBytes);
    // Named like hidden files of a.pnm but not so, of another name, or of
    // the pattern but no regular file: none is ours to remove.
    const std::vector<std::string> others = {".a.pnm.morvid-ABCDEFGH", ".a.pnm.morvid-abc", ".b.pnm.morvid-abcdefgh",
                                             ".a.pnm.morvid-linklink", ".a.pnm.morvid-fifofifo", "a.pnm.morvid-abcdefgh"};
    for (const std::string& name : {others[0], others[1], others[2], others[5]}) WriteHostFile(folder / name, "x");
    WriteHostFile(folder / "linked", "kept");
    fs::create_symlink(folder / "linked", folder / others[3]);
    ASSERT_EQ(mkfifo((folder / others[4]).c_str(), 0644), 0);
    // An unlocked regular file of the pattern is a dead writer's by every sign.
    WriteHostFile(folder / ".a.pnm.morvid-deadbeef", "left by a power cut");

    int ready[2];
    int release[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
    const pid_t writer = fork();
    if (writer == 0) {
      close(ready[0]);
      close(release[1]);
      ReplacedFile file = ReplacedFile::Open(target.string(), OtherEntries::LinkReplaced);
      if (!file.Ready() || WriteAt(file.Descriptor(), std::as_bytes(std::span(NewBytes)), 0) != 0) _exit(1);
      if (row.programLives && fork() == 0) {
        // The program as it is started: the file is its output, the only
        // descriptor of it that it holds.
        dup2(file.Descriptor(), STDOUT_FILENO);
        char byte = 0;
        [[maybe_unused]] const ssize_t released = read(release[0], &byte, 1);
        _exit(0);
      }
      Send(ready[1], "ready\n");
      char byte = 0;
      [[maybe_unused]] const ssize_t released = read(release[0], &byte, 1);
      _exit(0);
    }
    ASSERT_GT(writer, 0);
    close(ready[1]);
    close(release[0]);
    const bool started = ReadLineWithin(ready[0]) == "ready\n";
    close(ready[0]);
    std::vector<std::string> writersFiles;
    for (const std::string& name : HiddenEntries(folder)) {
      if (IsHiddenFileOf(name, "a.pnm") && name != ".a.pnm.morvid-deadbeef" && name != others[3] &&
          name != others[4]) {
        writersFiles.push_back(name);
      }
    }
    if (row.killWriter) kill(writer, SIGKILL);
    if (row.killWriter) waitpid(writer, nullptr, 0);

    std::optional<ReplacedFile> next;
    if (started) next.emplace(ReplacedFile::Open(target.string(), OtherEntries::LinkReplaced));
    const bool writersFileLeft = !writersFiles.empty() && fs::exists(fs::symlink_status(folder / writersFiles[0]));
    const bool deadFileLeft = fs::exists(folder / ".a.pnm.morvid-deadbeef");
    next.reset();
    close(release[1]);
    if (!row.killWriter) waitpid(writer, nullptr, 0);

    ASSERT_TRUE(started) << "the writer never got ready";
    ASSERT_EQ(writersFiles.size(), 1u);
    EXPECT_EQ(writersFileLeft, !row.removed);
    EXPECT_FALSE(deadFileLeft);
    for (const std::string& name : others) EXPECT_TRUE(fs::exists(fs::symlink_status(folder / name))) << name;
    EXPECT_EQ(testsupport::ReadFile(folder / "linked"), "kept");
    EXPECT_EQ(testsupport::ReadFile(target), OldBytes);
  }
}

}  // namespace
}  // namespace platform
