#include "platform/session/marked_processes.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/process.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

// One of the process's files in /proc; empty when it cannot be read, as
// when the process has ended.
std::string ProcessFile(int processFolder, const char* name) {
  std::string text;
  const UniqueFd file(openat(processFolder, name, O_RDONLY | O_CLOEXEC));
  if (!file) return text;
  char buffer[4096];
  ssize_t count = 0;
  while ((count = read(file.Get(), buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR))
    if (count > 0) text.append(buffer, static_cast<std::size_t>(count));
  return text;
}

// Whether the process runs for our user: its real user is ours, whatever
// program it runs and whoever its /proc folder is shown to belong to.
bool RunsForUs(int processFolder) {
  const std::string status = ProcessFile(processFolder, "status");
  constexpr std::string_view label = "\nUid:\t";
  const std::size_t at = status.find(label);
  if (at == std::string::npos) return false;
  const char* first = status.data() + at + label.size();
  uid_t user = 0;
  const auto [end, error] = std::from_chars(first, status.data() + status.size(), user);
  return error == std::errc() && end != first && user == getuid();
}

bool Carries(std::string_view environment, std::string_view mark) {
  for (std::size_t start = 0; start < environment.size();) {
    const std::size_t end = std::min(environment.find('\0', start), environment.size());
    if (environment.substr(start, end - start) == mark) return true;
    start = end + 1;
  }
  return false;
}

// Whether the process in /proc/`name` carries `mark`, and then signalled.
bool SignalIfMarked(const char* name, pid_t pid, std::string_view mark, int signal) {
  // The process descriptor is held first: the folder opened after it is of
  // the same process, or of a later one with its pid when it has ended, and
  // then the descriptor's signal goes nowhere.
  const UniqueFd handle(OpenProcessDescriptor(pid));
  if (!handle && errno == ESRCH) return false;
  const UniqueFd folder(open(("/proc/" + std::string(name)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder || !RunsForUs(folder.Get()) || !Carries(ProcessFile(folder.Get(), "environ"), mark)) return false;
  // Without process descriptors (an old kernel, a strict sandbox) the pid
  // itself is signalled.
  return handle ? syscall(SYS_pidfd_send_signal, handle.Get(), signal, nullptr, 0) == 0 : kill(pid, signal) == 0;
}

}  // namespace

std::size_t SignalMarkedProcesses(std::string_view mark, int signal) {
  std::size_t signalled = 0;
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return signalled;
  const pid_t self = getpid();
  while (const dirent* entry = readdir(processes)) {
    const std::string_view name = entry->d_name;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size() || pid <= 0 || pid == self) continue;
    if (SignalIfMarked(entry->d_name, pid, mark, signal)) ++signalled;
  }
  closedir(processes);
  return signalled;
}

}  // namespace platform
