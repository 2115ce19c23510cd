// Starting programs and learning how they ended: the one place where a
// program of ours is started, whatever starts it (a session's terminal, a
// command of cmd.exe, the device list, a detached script, the tests).
// Started through one fork, whose child arranges what the program gets and
// execs it; a failed exec is told by the start itself, through a pipe that
// closes unwritten when the exec succeeds. Nothing is handed to a shell.
// (posix_spawn would save the copy of our process, but it cannot ask the
// kernel to end the program with us, and two ways of arranging a child
// would be two ways to get it wrong.)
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

#include "platform/unique_fd.h"

namespace platform {

// One descriptor of the program (a standard stream, or another number it
// is told to write to) taken from our `source`.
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

  [[nodiscard]] StartedProcess Start() const noexcept;

 private:
  // In the forked child: the program's signals, group, streams and folder,
  // then the exec; tells `report` why it failed.
  [[noreturn]] void RunChild(int report, pid_t parent, char* const* environment) const noexcept;
  // In the forked child: tells `report` errno, the reason the start failed.
  [[noreturn]] static void TellAndEnd(int report) noexcept;

  ProcessStart start_;
  std::vector<std::string> texts_;  // the arguments, then the merged environment
  std::vector<char*> argv_;
  std::vector<char*> envp_;  // empty: ours as it is when the program starts
  int highestGiven_ = -1;    // the highest descriptor number the program is given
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

// The same words as a sentence's end after the program's name: "ended with
// exit status 3", "ended by signal 9 (Killed)"; a wait status lost to a
// failed wait (nothing) "ended in a way that could not be learnt".
[[nodiscard]] std::string EndedText(std::optional<int> waitStatus);

// This program's own file, read once: the link names it for as long as it
// runs. Empty where the system does not say.
[[nodiscard]] const std::string& OwnExecutable();

// The first of `directories` that holds `name` as a file we may execute,
// as a normalised path. A name with a folder in it is not looked for.
[[nodiscard]] std::optional<std::string> FindProgram(const std::vector<std::string>& directories,
                                                     std::string_view name);

// A pipe whose two ends each have an owner of their own, both
// close-on-exec, so that either can be handed on or closed early on its
// own: the write end closed as soon as a program holds it, so that its
// reader sees the end; the read end passed on to whatever reads it.
//
//   Pipe said = OpenPipe();
//   if (!said.readEnd) return errno;
//   ... start a program writing into said.writeEnd.Get() ...
//   said.writeEnd.Reset();
struct Pipe {
  UniqueFd readEnd;
  UniqueFd writeEnd;
};

// Both ends open, or neither with errno set.
[[nodiscard]] Pipe OpenPipe() noexcept;

// Reads what a program writes into `descriptor` until every writer has
// closed it (true), appending it to `text`. False, with errno set, when
// `deadline` passes first (ETIMEDOUT) or a wait or read fails: what was
// read then is not all there is.
[[nodiscard]] bool ReadToEnd(int descriptor, std::chrono::steady_clock::time_point deadline, std::string& text);

// Writes all of `bytes`, again after an interruption; false when a write
// fails or takes nothing.
bool WriteAll(int descriptor, std::string_view bytes) noexcept;

}  // namespace platform
