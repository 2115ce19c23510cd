// Starting a program that lives on its own: its own process session, not a
// child of ours, so it leaves no zombie behind and outlives its starter.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// The started program's pid, or the errno of why nothing was started. The
// program is not our child: once it ends, init reaps it and the pid may
// name another process.
struct DetachedStart {
  std::optional<pid_t> process;
  int error = 0;  // when there is no process
};

// Runs `program` (a host path) with `arguments` (argv[0] first) in a new
// process session, with standard input from /dev/null when `stdinFromNull`.
// Returns at once.
[[nodiscard]] DetachedStart SpawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                                          bool stdinFromNull);

}  // namespace platform
