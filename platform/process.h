// Starting programs and learning how they ended: the one place where a
// program of ours is started, whatever starts it (a session's terminal, a
// command of cmd.exe, the device list, a detached script, the tests).
// Started with one posix_spawn: no copy of our (large) process is made and
// a failed exec is told by the call itself. Nothing is handed to a shell.
// A program that must end with us is started through a fork instead, as
// posix_spawn cannot ask the kernel for that.
//
//   ProcessStart start{"/usr/bin/touch", {"touch", "x"}};
//   start.nullStreams = {STDIN_FILENO};
//   const StartedProcess child = StartProcess(start);
//   if (child.pid < 0) std::cerr << std::strerror(child.error);
//   else if (const std::optional<int> status = WaitForExit(child.pid)) std::cout << EndDescription(*status);
//
// Contract: the program gets our environment (with the additions put over
// it), our current folder unless another is named, and our standard
// streams except those replaced; no other descriptor of ours reaches it,
// as all are opened close-on-exec. It never gets our signal state: every
// signal is at its default and none is blocked, as a program expects,
// whatever we ignore or block (SIGPIPE and SIGXFSZ, ignored by cmd.exe and
// the window, would otherwise leave a program writing on after its reader
// or its file limit has gone).
#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include <spawn.h>

namespace platform {

// One standard stream (0, 1 or 2) of the program taken from our `source`.
struct StreamReplacement {
  int stream = 1;
  int source = -1;
};

struct ProcessStart {
  enum class Grouping {
    Ours,        // our process group and session
    NewGroup,    // a process group of its own, so that all it starts can be ended together
    NewSession,  // a session of its own: no signals meant for our terminal
  };

  std::string program;                        // a host path
  std::vector<std::string> arguments{};         // argv[0] first
  std::vector<std::string> extraEnvironment{};  // "NAME=value", over our own environment
  std::vector<int> nullStreams{};               // standard streams read from or written to /dev/null
  std::vector<StreamReplacement> replacements{};
  Grouping grouping = Grouping::Ours;
  std::string directory{};                      // its current folder; ours when empty
  // Killed by the kernel (SIGKILL) when the thread that starts it ends,
  // however that ends, so that nothing we start outlives us holding a
  // device or a file. The kernel watches the starting thread, not the
  // process: start such a program from the main thread.
  bool endsWithParent = false;
};

struct StartedProcess {
  pid_t pid = -1;
  int error = 0;  // errno of the failed start when pid is -1
};

// A start made ready ahead: everything is built when it is made, so that
// Start() allocates nothing and may be called in a child forked from a
// threaded program.
class PreparedStart {
 public:
  explicit PreparedStart(const ProcessStart& start);
  PreparedStart(const PreparedStart&) = delete;
  PreparedStart& operator=(const PreparedStart&) = delete;
  ~PreparedStart();

  [[nodiscard]] StartedProcess Start() const noexcept;

 private:
  [[nodiscard]] StartedProcess Fork() const noexcept;
  // In the forked child: what posix_spawn would do, then the exec; tells
  // `report` why it failed.
  [[noreturn]] void RunChild(int report, pid_t parent, char* const* environment) const noexcept;

  ProcessStart start_;
  std::vector<std::string> texts_;  // the arguments, then the merged environment
  std::vector<char*> argv_;
  std::vector<char*> envp_;         // empty: ours as it is when the program starts
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  sigset_t defaultSignals_;  // every signal but those that cannot be caught
};

[[nodiscard]] StartedProcess StartProcess(const ProcessStart& start);

// A descriptor that becomes readable when the process ends; -1 when the
// kernel has none or the process has already been reaped.
[[nodiscard]] int OpenProcessDescriptor(pid_t pid) noexcept;

// A look at a child of ours: still running; ended, with its wait status,
// and now reaped; or its end lost, with the errno of the failed wait, as
// when our parent left SIGCHLD ignored and the kernel reaped it unseen. A
// lost end is no success: nobody knows how the child ended.
struct ChildCheck {
  enum class State { Running, Ended, Lost };
  State state = State::Running;
  int waitStatus = 0;  // when Ended
  int error = 0;       // when Lost
};

// Reaps a child of ours if it has ended, without waiting.
[[nodiscard]] ChildCheck ReapIfEnded(pid_t pid);

// Waits for a child of ours to end and returns its wait status; nothing
// (errno set) when its end cannot be learnt, as when our parent left
// SIGCHLD ignored and the kernel reaped it unseen. `tick` runs about four
// times a second while it waits, and whenever a signal wakes the wait.
[[nodiscard]] std::optional<int> WaitForExit(pid_t pid, const std::function<void()>& tick = {});

// How a program ended, for people: "exit status 3", "ended by signal 9 (Killed)".
[[nodiscard]] std::string EndDescription(int waitStatus);

// This program's own file, read once: the link names it for as long as it
// runs. Empty where the system does not say.
[[nodiscard]] const std::string& OwnExecutable();

// The first of `directories` that holds `name` as a file we may execute,
// as a normalised path. A name with a folder in it is not looked for.
[[nodiscard]] std::optional<std::string> FindProgram(const std::vector<std::string>& directories,
                                                     std::string_view name);

// A pipe whose ends close on their own, both close-on-exec; the write end
// goes to a program as one of its streams.
class Pipe {
 public:
  Pipe() noexcept;
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe();

  [[nodiscard]] bool Open() const noexcept { return ends_[0] >= 0; }
  [[nodiscard]] int ReadEnd() const noexcept { return ends_[0]; }
  [[nodiscard]] int WriteEnd() const noexcept { return ends_[1]; }
  // Once the program has it, so that its end is seen as the pipe's end.
  void CloseWriteEnd() noexcept;

 private:
  int ends_[2] = {-1, -1};
};

// Reads what a program writes into `descriptor` until every writer has
// closed it (true), appending it to `text`. False, with errno set, when
// `deadline` passes first (ETIMEDOUT) or a wait or read fails: what was
// read then is not all there is.
[[nodiscard]] bool ReadToEnd(int descriptor, std::chrono::steady_clock::time_point deadline, std::string& text);

// Writes all of `bytes`, again after an interruption; false when a write
// fails or takes nothing.
bool WriteAll(int descriptor, std::string_view bytes) noexcept;

}  // namespace platform
