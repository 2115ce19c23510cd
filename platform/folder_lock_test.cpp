// The folder lock against real processes, users and files: taken and let
// go in this process; when the test runs as root, tried by the user nobody
// as a reader or a writer of the folder, killed while holding it, and met
// by a member of the folder's group and by root, with /proc as mounted and
// with /proc hiding other users' processes (hidepid=2); and lock files
// naming their holder in every way a holder could, or could not.
#include "platform/folder_lock.h"

#include <gtest/gtest.h>
#include <linux/posix_acl_xattr.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/os2_names.h"
#include "platform/process.h"
#include "testsupport/folder_lock_holder.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_directory.h"
#include "testsupport/without_privileges.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

using testsupport::Account;
using testsupport::FolderLockHolder;

constexpr gid_t FolderGroup = 64000;
const Account Member{64001, 64001, {FolderGroup}};
const Account Writer{testsupport::Nobody, testsupport::NoGroup, {FolderGroup}};
const Account Reader{testsupport::Nobody, testsupport::NoGroup, {}};

std::string Os2Folder(const fs::path& folder) { return Os2Name(folder.string()).value() + "\\"; }

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// An attempt on the lock in words: "taken"; "passed by" when neither taken
// nor busy (the scan goes on without it); or "busy" and the holder named.
std::string Outcome(const FolderLockAttempt& attempt) {
  if (attempt.lock) return "taken";
  if (!attempt.busy) return "passed by";
  if (!attempt.holder) return "busy";
  const LockHolder& holder = *attempt.holder;
  return "busy, " + DescribeHolder(holder, holder.uid ? UserName(*holder.uid) : std::string());
}

// Tries the lock and lets go of what it took.
std::string Try(const fs::path& folder) { return Outcome(TryLockFolder(Os2Folder(folder))); }

// What `task` says, run in a process of its own as `account`.
std::string RunAs(const Account& account, const std::function<std::string()>& task) {
  Pipe said = OpenPipe();
  const pid_t child = fork();
  if (child == 0) {
    said.readEnd.Reset();
    if (setgroups(account.groups.size(), account.groups.data()) != 0 || setgid(account.gid) != 0 ||
        setuid(account.uid) != 0)
      _exit(2);
    const std::string text = task();
    _exit(write(said.writeEnd.Get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 3);
  }
  said.writeEnd.Reset();
  std::string text;
  std::array<char, 256> buffer{};
  for (ssize_t size = 0; (size = read(said.readEnd.Get(), buffer.data(), buffer.size())) > 0;)
    text.append(buffer.data(), static_cast<std::size_t>(size));
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0) << "the task as " << account.uid << " failed";
  return text;
}

// Sets the folder's access ACL: the owner and the owning group may do all,
// others nothing, and the user nobody what `nobodys` allows.
bool GiveNobody(const fs::path& folder, unsigned nobodys) {
  enum Tag : unsigned { Owner = 0x01, NamedUser = 0x02, OwningGroup = 0x04, Mask = 0x10, Others = 0x20 };
  const auto entry = [](Tag tag, unsigned perm, unsigned id = ACL_UNDEFINED_ID) {
    return posix_acl_xattr_entry{static_cast<__le16>(tag), static_cast<__le16>(perm), static_cast<__le32>(id)};
  };
  // In the order the kernel asks for: by tag, then by id.
  struct {
    posix_acl_xattr_header header{POSIX_ACL_XATTR_VERSION};
    std::array<posix_acl_xattr_entry, 5> entries;
  } acl{.entries = {entry(Owner, 7), entry(NamedUser, nobodys, testsupport::Nobody), entry(OwningGroup, 7),
                    entry(Mask, 7), entry(Others, 0)}};
  static_assert(sizeof(acl) == sizeof(posix_acl_xattr_header) + 5 * sizeof(posix_acl_xattr_entry));
  return setxattr(folder.c_str(), "system.posix_acl_access", &acl, sizeof(acl), 0) == 0;
}

class FolderLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = testsupport::MakeTempDirectory("morvid lock ");
    folder_ = directory_ / "sane bin";
    fs::create_directory(folder_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  const fs::path& Folder() const noexcept { return folder_; }
  const fs::path& Directory() const noexcept { return directory_; }

 private:
  fs::path directory_;
  fs::path folder_;
};

TEST_F(FolderLockTest, TheLockIsAFileNamingThisProcessUntilLetGoAndNoProgramStartedMeanwhileGetsIt) {
  // Readable to the folder's other writers whatever the umask.
  const mode_t umaskBefore = umask(077);
  FolderLockAttempt first = TryLockFolder(Os2Folder(Folder()));
  umask(umaskBefore);
  ASSERT_TRUE(first.lock);
  EXPECT_FALSE(first.busy);
  const fs::path file = Folder() / FolderLockFile;
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0644));
  std::ifstream comm("/proc/self/comm");
  std::string program;
  std::getline(comm, program);
  EXPECT_TRUE(testsupport::ReadFile(file).starts_with(std::to_string(getpid()) + "\n" + program + "\n"));

  const FolderLockAttempt second = TryLockFolder(Os2Folder(Folder()));
  EXPECT_TRUE(second.busy);
  EXPECT_FALSE(second.lock);
  EXPECT_EQ(second.holder, (LockHolder{getpid(), program, "", geteuid()}));
  const testsupport::Outcome listed = testsupport::RunProgram("/usr/bin/ls", {"-l", "/proc/self/fd/"}, "/");
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out.find(Folder().string()), std::string::npos) << listed.out;

  first.lock.reset();
  EXPECT_TRUE(Names(Folder()).empty());
  EXPECT_EQ(Try(Folder()), "taken");
}

TEST_F(FolderLockTest, WhereNoLockFileCanBeMadeNothingIsTakenAndNobodyWaits) {
  EXPECT_EQ(Try(Folder() / "missing"), "passed by");
  EXPECT_EQ(Outcome(TryLockFolder("no folder")), "passed by");
  fs::permissions(Folder(), fs::perms(0555));
  {
    const testsupport::WithoutPrivileges asAnyUser;
    EXPECT_EQ(Try(Folder()), "passed by") << "a folder that may not be written";
  }
}

TEST_F(FolderLockTest, AFullDiskTakesNothingAndLeavesNothing) {
  if (mount("morvid", Folder().c_str(), "tmpfs", 0, "size=16k") != 0) GTEST_SKIP() << "no small tmpfs here";
  std::ofstream(Folder() / "filler", std::ios::binary) << std::string(64 * 1024, 'x');
  const std::string outcome = Try(Folder());
  const std::set<std::string> left = Names(Folder());
  umount2(Folder().c_str(), MNT_DETACH);
  EXPECT_EQ(outcome, "passed by");
  EXPECT_EQ(left, std::set<std::string>{"filler"});
}

TEST_F(FolderLockTest, DescribeHolderTellsWhatIsKnownInPrintableText) {
  struct Row {
    LockHolder holder;
    std::string user;
    std::string text;
  };
  const Row rows[] = {
      {{1234, "morvid", "", 65534}, "nobody", "held by morvid, process 1234, user nobody"},
      {{1234, "morvid", "scanpc", 1000}, "ann", "held by morvid, process 1234, user ann, host scanpc"},
      {{0, "", "", 1000}, "ann", "held by user ann"},
      {{1234, "", "", std::nullopt}, "", "held by process 1234"},
      {{1, "a\x1b[2Jb\xc3\xa9", "", std::nullopt}, "x\ny", "held by a?[2Jb??, process 1, user x?y"},
      {{1, std::string(40, 'p'), "", std::nullopt}, "", "held by " + std::string(32, 'p') + ", process 1"},
      {{}, "", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(DescribeHolder(row.holder, row.user), row.text);
  EXPECT_EQ(UserName(0), "root");
  EXPECT_EQ(UserName(4000000000U), "4000000000") << "an account the system has no name for";
}

// A process of its own that lives until destroyed, named `name`.
class Sleeper {
 public:
  explicit Sleeper(const char* name) {
    pid_ = fork();
    if (pid_ == 0) {
      wake_.writeEnd.Reset();
      prctl(PR_SET_NAME, name);
      named_.writeEnd.Reset();
      char byte = 0;
      [[maybe_unused]] const ssize_t woken = read(wake_.readEnd.Get(), &byte, 1);
      _exit(0);
    }
    // Named before it is judged.
    named_.writeEnd.Reset();
    char byte = 0;
    [[maybe_unused]] const ssize_t named = read(named_.readEnd.Get(), &byte, 1);
  }
  ~Sleeper() {
    wake_.writeEnd.Reset();
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  Sleeper(const Sleeper&) = delete;
  Sleeper& operator=(const Sleeper&) = delete;
  [[nodiscard]] pid_t Pid() const noexcept { return pid_; }

 private:
  Pipe named_ = OpenPipe();  // closed by the process once it has its name
  Pipe wake_ = OpenPipe();
  pid_t pid_ = -1;
};

std::string Line(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// A lock file's lines as folder_lock.h lays them out.
std::string HolderLines(long pid, const std::string& program, const std::string& host, const std::string& boot,
                        const std::string& pidNamespace) {
  return std::to_string(pid) + "\n" + program + "\n" + host + "\n" + boot + "\n" + pidNamespace + "\n";
}

// Where this process runs, as a holder here writes it.
struct Here {
  std::string host;
  std::string boot = Line("/proc/sys/kernel/random/boot_id");
  std::string pidNamespace = fs::read_symlink("/proc/self/ns/pid").string();
  Here() {
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) == 0) host = name.data();
  }
};

pid_t EndedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

TEST_F(FolderLockTest, ALockFileIsJudgedByTheHolderItNames) {
  const Sleeper live("holder");
  const pid_t ended = EndedProcess();
  const Here here;
  const std::string& host = here.host;
  const std::string& boot = here.boot;
  const std::string& pidNamespace = here.pidNamespace;
  const auto holder = HolderLines;
  const std::string user = ", user " + UserName(geteuid());
  const std::string live_ = std::to_string(live.Pid());
  const std::string ended_ = std::to_string(ended);
  enum Kind { File, Fifo };
  struct Row {
    std::string name;
    Kind kind;
    std::string text;
    bool old;  // a minute old
    std::string outcome;
  };
  const Row rows[] = {
      {"a holder alive", File, holder(live.Pid(), "holder", host, boot, pidNamespace), false,
       "busy, held by holder, process " + live_ + user},
      {"a holder alive for long", File, holder(live.Pid(), "holder", host, boot, pidNamespace), true,
       "busy, held by holder, process " + live_ + user},
      {"a holder that ended", File, holder(ended, "holder", host, boot, pidNamespace), false, "taken"},
      {"its id given anew to another program", File, holder(live.Pid(), "morvid", host, boot, pidNamespace), false,
       "taken"},
      {"a holder on another host", File, holder(ended, "holder", "scanpc", boot, pidNamespace), false,
       "busy, held by holder, process " + ended_ + user + ", host scanpc"},
      {"this host before it started again", File, holder(live.Pid(), "holder", host, "before", pidNamespace), false,
       "taken"},
      {"another pid namespace, whose ids are not ours", File, holder(ended, "holder", host, boot, "pid:[1]"), false,
       "busy, held by holder, process " + ended_ + user},
      {"a holder still writing itself in", File, "", false, "busy, held by" + user.substr(1)},
      {"one that died before it wrote itself in", File, "", true, "taken"},
      {"a line missing", File, live_ + "\nholder\n" + host + "\n" + boot + "\n", false, "busy, held by" + user.substr(1)},
      {"process 0", File, holder(0, "holder", host, boot, pidNamespace), false, "busy, held by" + user.substr(1)},
      {"a negative id", File, "-1\nholder\n" + host + "\n" + boot + "\n" + pidNamespace + "\n", false,
       "busy, held by" + user.substr(1)},
      {"an id beyond any process", File, "4294967297\nholder\n" + host + "\n" + boot + "\n" + pidNamespace + "\n", true,
       "taken"},
      {"a FIFO under its name, just made", Fifo, "", false, "busy, held by" + user.substr(1)},
      {"a FIFO under its name, left long ago", Fifo, "", true, "taken"},
  };
  const fs::path file = Folder() / FolderLockFile;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.kind == Fifo) {
      ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
    } else {
      std::ofstream(file, std::ios::binary) << row.text;
    }
    const timespec minuteAgo{time(nullptr) - 60, 0};
    const std::array<timespec, 2> times{minuteAgo, minuteAgo};
    if (row.old) { ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times.data(), 0), 0); }

    EXPECT_EQ(Try(Folder()), row.outcome);
    if (row.outcome == "taken") { EXPECT_TRUE(Names(Folder()).empty()) << "the lock let go, nothing is left"; }
    fs::remove(file);
  }
}

// Only one Morvid at a time clears a gone holder's lock file, under a
// file of its own: one that died at it leaves that file, which goes too.
TEST_F(FolderLockTest, AClearingLeftByAMorvidThatDiedIsClearedAndOneAtWorkIsWaitedFor) {
  const Sleeper live("holder");
  const pid_t ended = EndedProcess();
  const Here here;
  const auto leave = [&](const char* name, pid_t pid) {
    std::ofstream(Folder() / name) << HolderLines(pid, "holder", here.host, here.boot, here.pidNamespace);
  };
  leave(FolderLockFile, ended);
  leave(".morvid.lock.rm", live.Pid());
  EXPECT_EQ(Try(Folder()), "busy");

  leave(".morvid.lock.rm", ended);
  EXPECT_EQ(Try(Folder()), "taken");
  EXPECT_TRUE(Names(Folder()).empty());
}

// How /proc shows other users' processes while the table runs.
struct ProcView {
  const char* name;
  bool hidden;  // hidepid=2: each user sees only its own
};

void PrintTo(const ProcView& view, std::ostream* out) { *out << view.name; }

class FolderLockUsersTest : public FolderLockTest, public ::testing::WithParamInterface<ProcView> {
 protected:
  void SetUp() override {
    FolderLockTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to try the lock as other users";
    if (!GetParam().hidden) return;
    // In a mount namespace of this process's own, left again at the end:
    // nothing else on the machine sees the other /proc.
    ownMounts_ = UniqueFd(open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC));
    if (!ownMounts_ || unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no mount namespace of our own here";
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=2") != 0)
      GTEST_SKIP() << "no /proc with hidepid=2 here";
  }
  void TearDown() override {
    if (ownMounts_) { EXPECT_EQ(setns(ownMounts_.Get(), CLONE_NEWNS), 0); }
    FolderLockTest::TearDown();
  }

 private:
  UniqueFd ownMounts_;
};

TEST_P(FolderLockUsersTest, OnlyAWriterOfTheFolderHoldsScanAndOnlyWhileItLives) {
  // The users may pass through the test's folder to reach the one locked.
  fs::permissions(Directory(), fs::perms(0755));
  const std::string seen = RunAs(Member, [] {
    return access(("/proc/" + std::to_string(getppid())).c_str(), F_OK) == 0 ? "seen" : "hidden";
  });
  EXPECT_EQ(seen, GetParam().hidden ? "hidden" : "seen") << "how /proc shows root's processes to a member";

  enum Holding {
    Holds,          // nobody tried the lock and holds what it took
    Killed,         // nobody took the lock and was killed with SIGKILL
    KilledAndRead,  // then a reader holds flocks on the file left
  };
  enum Outcome { Taken, PassedBy, Busy };
  struct Row {
    const char* name;
    mode_t mode;                  // of the folder, owned by root and the folder's group
    std::optional<unsigned> acl;  // what an ACL gives nobody, over the mode
    Account nobody;
    bool takes;  // nobody takes the lock
    Holding holding;
    Outcome member;
    Outcome root;
  };
  const Row rows[] = {
      {"a reader", 0775, std::nullopt, Reader, false, Holds, Taken, Taken},
      {"a reader in a shared folder", 01775, std::nullopt, Reader, false, Holds, Taken, Taken},
      {"a reader through an ACL", 0770, 05, Reader, false, Holds, Taken, Taken},
      {"a writer through the folder's group", 0775, std::nullopt, Writer, true, Holds, Busy, Busy},
      {"a writer through the others' bits", 0777, std::nullopt, Reader, true, Holds, Busy, Busy},
      {"a writer through an ACL", 0770, 07, Reader, true, Holds, Busy, Busy},
      {"a writer killed", 0775, std::nullopt, Writer, true, Killed, Taken, Taken},
      {"a writer killed, and a reader's flocks on its file", 0775, std::nullopt, Writer, true, KilledAndRead, Taken,
       Taken},
      // The member may not remove another's file there; the lock guards
      // nothing, and the scan goes on without it.
      {"a writer killed in a shared folder", 01775, std::nullopt, Writer, true, Killed, PassedBy, Taken},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path folder = Directory() / row.name;
    fs::create_directory(folder);
    ASSERT_EQ(chown(folder.c_str(), 0, FolderGroup), 0);
    ASSERT_EQ(chmod(folder.c_str(), row.mode), 0);
    if (row.acl) { ASSERT_TRUE(GiveNobody(folder, *row.acl)); }

    FolderLockHolder held(folder, row.nobody);
    ASSERT_TRUE(held.Started());
    EXPECT_EQ(held.Taken(), row.takes);
    std::optional<FolderLockHolder> reader;
    if (row.holding != Holds) held.Kill();
    if (row.holding == KilledAndRead) {
      reader.emplace(folder, Reader);
      ASSERT_FALSE(reader->Taken());
    }

    const auto expected = [&](Outcome outcome) -> std::string {
      if (outcome == Taken) return "taken";
      if (outcome == PassedBy) return "passed by";
      return "busy, held by holder, process " + std::to_string(held.Taker()) + ", user nobody";
    };
    EXPECT_EQ(RunAs(Member, [&] { return Try(folder); }), expected(row.member)) << "as a member of the group";
    EXPECT_EQ(Try(folder), expected(row.root)) << "as root";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryView, FolderLockUsersTest,
                         ::testing::Values(ProcView{"ProcAsMounted", false}, ProcView{"ProcWithHidepid2", true}),
                         [](const ::testing::TestParamInfo<ProcView>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform
