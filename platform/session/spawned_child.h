// Starting a program as our child in a process session of its own
// (platform/process.h): the child gets no signals meant for the terminal
// we were started from. The child must be reaped: watch its process
// descriptor and call ReapIfEnded when it becomes readable.
//
//   const SpawnedChild child = SpawnChild({"/usr/bin/xterm", {"xterm", "-e", "/bin/true"}});
//   if (child.pid < 0) std::cerr << std::strerror(child.error);
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/process.h"
#include "platform/unique_fd.h"

namespace platform {

struct ChildStart {
  std::string program{};                        // a host path
  std::vector<std::string> arguments{};         // argv[0] first
  std::vector<std::string> extraEnvironment{};  // "NAME=value", over our own environment
  int outputDescriptor = -1;                    // standard output and error; ours when -1
  std::string directory{};                      // its current folder; ours when empty
};

struct SpawnedChild {
  pid_t pid = -1;
  UniqueFd pidDescriptor{};  // readable once the child has ended; none without process descriptors
  int error = 0;             // errno of the failed start when pid is -1
};

// Starts the child with standard input from /dev/null and returns at once.
[[nodiscard]] SpawnedChild SpawnChild(const ChildStart& start);

}  // namespace platform
