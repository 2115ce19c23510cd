// The settings record against a crash: the real start-up and Exit (in
// settings_save_probe) killed with SIGKILL by a ptrace tracer at the write,
// the flush or the rename of the record, and the next start; and strace's
// record of the order in which the record is flushed and renamed.
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_directory.h"

extern char** environ;

namespace morvid {
namespace {

namespace fs = std::filesystem;

using testsupport::Os2;
using testsupport::ReadFile;

const fs::path Probe = SETTINGS_SAVE_PROBE;

// Where the save is cut off: the record's write, its flush, the rename that
// gives it the name, the flush of the folder after that.
enum class KillPoint { Write, Flush, Rename, FolderFlush };
constexpr KillPoint KillPoints[] = {KillPoint::Write, KillPoint::Flush, KillPoint::Rename, KillPoint::FolderFlush};

const char* Describe(KillPoint point) {
  switch (point) {
    case KillPoint::Write: return "killed at the write";
    case KillPoint::Flush: return "killed at the flush";
    case KillPoint::Rename: return "killed at the rename";
    case KillPoint::FolderFlush: return "killed at the folder's flush";
  }
  return "";
}

fs::path OpenFile(pid_t pid, std::uint64_t fd) {
  std::error_code error;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error);
}

// True when descriptor `fd` of `pid` is open on a file named Settings.Mvd
// or on the new file that is to take that name.
bool OnSettingsFile(pid_t pid, std::uint64_t fd) {
  return OpenFile(pid, fd).filename().string().find("Settings.Mvd") != std::string::npos;
}

bool IsKillPoint(pid_t pid, const __ptrace_syscall_info& call, KillPoint point) {
  const auto nr = static_cast<long>(call.entry.nr);
  switch (point) {
    case KillPoint::Write:
      return (nr == SYS_write || nr == SYS_pwrite64 || nr == SYS_writev || nr == SYS_pwritev) &&
             OnSettingsFile(pid, call.entry.args[0]);
    case KillPoint::Flush:
      return (nr == SYS_fsync || nr == SYS_fdatasync) && OnSettingsFile(pid, call.entry.args[0]);
    case KillPoint::Rename:
#ifdef SYS_rename
      if (nr == SYS_rename) return true;
#endif
      return nr == SYS_renameat || nr == SYS_renameat2;
    case KillPoint::FolderFlush:
      return (nr == SYS_fsync || nr == SYS_fdatasync) && fs::is_directory(OpenFile(pid, call.entry.args[0]));
  }
  return false;
}

struct Traced {
  bool ptraceAllowed = false;
  bool killed = false;
};

// Runs `arguments` in `directory` under ptrace, every thread and child
// followed, and kills the process with SIGKILL on entering the first system
// call that is `point`; waits until it and its children have ended.
Traced RunKilledAt(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   const fs::path& directory, KillPoint point) {
  const testsupport::ExecWords argv(arguments);
  const testsupport::ExecWords envp(environment);
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
    raise(SIGSTOP);
    execve(argv.Vector()[0], argv.Vector(), envp.Vector());
    _exit(127);
  }
  Traced traced;
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return traced;
  traced.ptraceAllowed = true;
  ptrace(PTRACE_SETOPTIONS, child, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_EXITKILL);
  ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
  for (;;) {
    const pid_t pid = waitpid(-1, &status, __WALL);
    if (pid < 0) break;  // every traced process has ended
    if (!WIFSTOPPED(status)) continue;
    const int signal = WSTOPSIG(status);
    int deliver = 0;
    if (signal == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info call{};
      if (!traced.killed && ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof call, &call) > 0 &&
          call.op == PTRACE_SYSCALL_INFO_ENTRY && IsKillPoint(pid, call, point)) {
        kill(child, SIGKILL);
        traced.killed = true;
      }
    } else if (signal != SIGSTOP && signal != SIGTRAP) {
      // Stops of new threads and children and event stops are the tracer's
      // own; every other signal is the program's.
      deliver = signal;
    }
    ptrace(PTRACE_SYSCALL, pid, nullptr, deliver);
  }
  return traced;
}

// A start folder without settings, the user's folder to be, and the build's
// stand-ins as the installed ones.
class SettingsCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testsupport::MakeTempDirectory("morvid_settings_crash_");
    start_ = root_ / "start";
    userFolder_ = root_ / "data" / "morvid";
    fs::create_directories(start_);
    fs::create_directories(root_ / "home");
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string_view text = *variable;
      if (!text.starts_with("HOME=") && !text.starts_with("XDG_DATA_HOME=")) environment_.emplace_back(text);
    }
    environment_.push_back("HOME=" + (root_ / "home").string());
    environment_.push_back("XDG_DATA_HOME=" + (root_ / "data").string());
    environment_.push_back("QT_QPA_PLATFORM=offscreen");
  }
  void TearDown() override { fs::remove_all(root_); }

  [[nodiscard]] std::vector<std::string> ProbeArguments(const std::optional<std::string>& exitWith) const {
    std::vector<std::string> arguments{Probe.string(), MORVID_TEST_BIN_DIR};
    if (exitWith) arguments.push_back(*exitWith);
    return arguments;
  }

  // env's arguments that start the probe with the test's environment.
  [[nodiscard]] std::vector<std::string> ProbeThroughEnv(const std::optional<std::string>& exitWith) const {
    std::vector<std::string> arguments = environment_;
    for (std::string& word : ProbeArguments(exitWith)) arguments.push_back(std::move(word));
    return arguments;
  }

  // A start as the user makes it, to its end: the messages it gave.
  [[nodiscard]] std::string Start(const std::optional<std::string>& exitWith = std::nullopt) const {
    const testsupport::Outcome outcome = testsupport::RunProgram("/usr/bin/env", ProbeThroughEnv(exitWith), start_);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::string messages;
    std::istringstream lines(outcome.err);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("Information: ") || line.starts_with("Warning: ")) messages += line + "\n";
    }
    return messages;
  }

  [[nodiscard]] fs::path SettingsPath() const { return userFolder_ / "Settings.Mvd"; }

  // The user folder's record, when there is one: it must load whole.
  [[nodiscard]] std::optional<TScanDetails> Record() const {
    if (!fs::exists(SettingsPath())) return std::nullopt;
    EXPECT_EQ(fs::file_size(SettingsPath()), sizeof(TScanDetails));
    TScanDetails details;
    EXPECT_EQ(ReadSettings(details, Os2(userFolder_) + "\\"), SettingsOutcome::Loaded);
    return details;
  }

  fs::path root_;
  fs::path start_;
  fs::path userFolder_;
  std::vector<std::string> environment_;
};

TEST_F(SettingsCrashTest, AFirstStartKilledWhileWritingItsRecordIsWholeOrPreparedAgainNextTime) {
  for (const KillPoint point : KillPoints) {
    SCOPED_TRACE(Describe(point));
    fs::remove_all(root_ / "data");
    const Traced traced = RunKilledAt(ProbeArguments(std::nullopt), environment_, start_, point);
    if (!traced.ptraceAllowed) GTEST_SKIP() << "ptrace is not allowed here: the crash cannot be made";
    ASSERT_TRUE(traced.killed) << "the start never reached the point";
    if (point == KillPoint::FolderFlush) {
      EXPECT_TRUE(Record());
    } else {
      EXPECT_FALSE(fs::exists(SettingsPath())) << "a record appeared before its rename";
    }

    EXPECT_EQ(Start(), "");
    const std::optional<TScanDetails> record = Record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ScanimagePath.View(), Os2(userFolder_) + "\\scanimage.exe");
    // The killed save's new file went with the save that followed.
    for (const fs::directory_entry& entry : fs::directory_iterator(userFolder_)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".Settings.Mvd.")) << entry.path();
    }
  }
}

TEST_F(SettingsCrashTest, AnExitKilledWhileSavingLeavesTheOldRecordOrTheNew) {
  for (const KillPoint point : KillPoints) {
    SCOPED_TRACE(Describe(point));
    fs::remove_all(root_ / "data");
    ASSERT_EQ(Start(), "");
    const std::string before = ReadFile(SettingsPath());

    const Traced traced = RunKilledAt(ProbeArguments("test:0"), environment_, start_, point);
    if (!traced.ptraceAllowed) GTEST_SKIP() << "ptrace is not allowed here: the crash cannot be made";
    ASSERT_TRUE(traced.killed) << "the exit never reached the point";
    const bool renamed = point == KillPoint::FolderFlush;
    if (!renamed) {
      EXPECT_EQ(ReadFile(SettingsPath()), before);
    }

    EXPECT_EQ(Start(), "");
    const std::optional<TScanDetails> record = Record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ScannerName.View(), renamed ? "test:0" : "");
  }
}

TEST_F(SettingsCrashTest, TheRecordIsOnDiskBeforeItTakesTheNameAndTheNameAfter) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is missing or ptrace is not allowed here";
  }
  struct Case {
    const char* what;
    std::optional<std::string> exitWith;
  };
  const Case cases[] = {{"first start", std::nullopt}, {"exit", "test:0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path trace = root_ / "trace.txt";
    std::vector<std::string> arguments{"-f", "-qq", "-y", "-o", trace.string(),
                                       "-e", "trace=fsync,fdatasync,rename,renameat,renameat2", "env"};
    for (std::string& word : ProbeThroughEnv(c.exitWith)) arguments.push_back(std::move(word));
    const testsupport::Outcome outcome = testsupport::RunProgram("/usr/bin/strace", arguments, start_);
    ASSERT_EQ(outcome.status, 0) << outcome.err;

    // fdatasync(3</.../.Settings.Mvd.morvid-...>),
    // renameat(4</.../morvid>, ".Settings.Mvd.morvid-...", 4</.../morvid>, "Settings.Mvd"),
    // then fsync(4</.../morvid>), each with its result 0.
    const std::string folder = userFolder_.string();
    const std::regex flushFile("f(data)?sync\\(\\d+<" + folder + "/\\.Settings\\.Mvd\\.morvid-[^>]*>\\) += 0");
    const std::regex rename("rename(at2?)?\\(\\d+<" + folder + ">, \"\\.Settings\\.Mvd\\.morvid-[^\"]*\", \\d+<" +
                            folder + ">, \"Settings\\.Mvd\".*\\) += 0");
    const std::regex flushFolder("fsync\\(\\d+<" + folder + ">\\) += 0");
    std::vector<std::string> steps;
    std::istringstream lines(ReadFile(trace));
    for (std::string line; std::getline(lines, line);) {
      if (std::regex_search(line, flushFile)) steps.push_back("flush the new file");
      if (std::regex_search(line, rename)) steps.push_back("rename it");
      if (std::regex_search(line, flushFolder)) steps.push_back("flush the folder");
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"flush the new file", "rename it", "flush the folder"}))
        << ReadFile(trace);
  }
}

}  // namespace
}  // namespace morvid
