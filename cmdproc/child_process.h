// Starting a program the processor waits for, and waiting for it, with
// the start and the wait of platform/process.h.
//
//   const SpawnResult child = SpawnChild("/usr/bin/touch", {"/usr/bin/touch", "x"}, {});
//   if (child.error == 0) waitStatus = WaitForChild(child.pid);
//
// Contract: the program inherits the environment, the current directory
// and the standard streams, with those replaced that are asked for; no other
// descriptor of ours reaches it, as all are opened close-on-exec. Signals
// the processor takes for itself (interruptions.h) are back at their
// defaults in the program. The program leads a process group of its own
// (its pid is the group's), which the terminal does not signal: the
// processor passes its signals on (interruptions.h). The kernel kills it
// when the processor's main thread ends, however that ends, so it is
// started from that thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/process.h"

namespace cmdproc {

// One standard stream (0, 1 or 2) of the program taken from `source`.
using StreamReplacement = platform::StreamReplacement;

struct SpawnResult {
  pid_t pid = -1;
  int error = 0;  // errno of the failed start, 0 when it started
};

// Starts `path` with `arguments` (argv[0] first).
[[nodiscard]] SpawnResult SpawnChild(const std::string& path, const std::vector<std::string>& arguments,
                                     const std::vector<StreamReplacement>& replacements);

// Waits for the program to end and returns its wait status; nothing (errno
// set) when its end cannot be learnt, as when our parent left SIGCHLD
// ignored and the kernel reaped it unseen. `tick` runs about four times a
// second while it waits, and whenever a signal wakes the wait. A program
// that stops to read our terminal (or to set it) is given the terminal,
// and its keys, until it ends, as a shell does.
[[nodiscard]] std::optional<int> WaitForChild(pid_t pid, const std::function<void()>& tick = {});

}  // namespace cmdproc
