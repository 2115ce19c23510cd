// Starting a program that lives on its own: its own process session, not a
// child of ours, so it leaves no zombie behind and outlives its starter.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/unique_fd.h"

namespace platform {

// A started detached process. It is not our child, so it is watched through
// a process descriptor rather than reaped.
class DetachedProcess {
 public:
  explicit DetachedProcess(UniqueFd pidDescriptor) noexcept : pidDescriptor_(std::move(pidDescriptor)) {}

  // Blocks until the process has ended.
  void WaitForEnd() const;

 private:
  UniqueFd pidDescriptor_;
};

// The started process, or the errno of why nothing was started.
struct DetachedStart {
  std::optional<DetachedProcess> process;
  int error = 0;  // when there is no process
};

// Runs `program` (a host path) with `arguments` (argv[0] first) in a new
// process session, with standard input from /dev/null when `stdinFromNull`.
// Returns at once.
[[nodiscard]] DetachedStart SpawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                                          bool stdinFromNull);

}  // namespace platform
