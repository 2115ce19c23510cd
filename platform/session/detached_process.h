// Starting a program that lives on its own: its own process session, not a
// child of ours, so it leaves no zombie behind and outlives its starter.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// A started detached process. It is not our child, so it is watched through
// a process descriptor rather than reaped.
class DetachedProcess {
 public:
  DetachedProcess(pid_t pid, int pidDescriptor) noexcept : pid_(pid), pidDescriptor_(pidDescriptor) {}
  DetachedProcess(DetachedProcess&& other) noexcept;
  DetachedProcess& operator=(DetachedProcess&& other) noexcept;
  DetachedProcess(const DetachedProcess&) = delete;
  DetachedProcess& operator=(const DetachedProcess&) = delete;
  ~DetachedProcess();

  [[nodiscard]] pid_t Pid() const noexcept { return pid_; }
  // Blocks until the process has ended.
  void WaitForEnd() const;

 private:
  pid_t pid_ = -1;
  int pidDescriptor_ = -1;
};

// Runs `program` (a host path) with `arguments` (argv[0] first) in a new
// process session, with standard input from /dev/null when `stdinFromNull`.
// Returns at once; nothing when the program could not be executed.
[[nodiscard]] std::optional<DetachedProcess> SpawnDetached(const std::string& program,
                                                           const std::vector<std::string>& arguments,
                                                           bool stdinFromNull);

}  // namespace platform
