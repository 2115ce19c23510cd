/*
 * Starts programs with fork and execve, and uses a close-on-exec pipe to report a failed exec back
 * to the parent. PreparedStart builds argv and the environment before the fork, so the child only
 * makes system calls. RunChild resets signals and sets up grouping, streams and the directory
 * before the exec, and Start reads the pipe to learn whether the exec happened. The other helpers
 * reap or wait for children, describe wait statuses, search directories for an executable, and
 * read or write descriptors, retrying on EINTR.
 */
#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// Our environment with `extra` put over it.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
  // Extra entries come first, and any inherited entry with the same name is left out: extra
  // {"LANG=C"} over LANG and PATH gives {"LANG=C", PATH}.
  std::vector<std::string> merged = extra;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view name = NameOf(*entry);
    bool replaced = false;
    for (const std::string& own : extra) replaced = replaced || NameOf(own) == name;
    if (!replaced) merged.emplace_back(*entry);
  }
  return merged;
}

// The pointers point into the strings' own buffers, so they stay valid only while texts_ is not
// changed again.
std::vector<char*> Pointers(std::vector<std::string>::iterator begin, std::vector<std::string>::iterator end) {
  std::vector<char*> pointers;
  for (auto text = begin; text != end; ++text) pointers.push_back(text->data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

PreparedStart::PreparedStart(const ProcessStart& start) : start_(start), texts_(start.arguments) {
  const std::size_t argumentCount = texts_.size();
  if (!start.extraEnvironment.empty()) {
    std::vector<std::string> environment = MergedEnvironment(start.extraEnvironment);
    texts_.insert(texts_.end(), environment.begin(), environment.end());
  }
  // texts_ is complete before any pointer is taken; inserting after that could move the strings
  // and leave argv_ and envp_ dangling.
  const auto firstVariable = texts_.begin() + static_cast<std::ptrdiff_t>(argumentCount);
  argv_ = Pointers(texts_.begin(), firstVariable);
  if (!start.extraEnvironment.empty()) envp_ = Pointers(firstVariable, texts_.end());
  // The highest descriptor number the child will fill, so that RunChild can move the report pipe
  // above every one of them.
  for (const int stream : start.nullStreams) highestGiven_ = std::max(highestGiven_, stream);
  for (const StreamReplacement& replacement : start.replacements)
    highestGiven_ = std::max(highestGiven_, replacement.stream);
}

StartedProcess PreparedStart::Start() const noexcept {
  char* const* environment = envp_.empty() ? environ : envp_.data();
  Pipe report = OpenPipe();
  if (!report.readEnd) return {-1, errno};
  // Until the child has put our handlers aside, a signal must not run one
  // of them in it; the child unblocks all just before the exec.
  sigset_t all;
  sigset_t ours;
  sigfillset(&all);
  // The child inherits this full mask, so no handler of ours can run in it before RunChild resets
  // the signals.
  pthread_sigmask(SIG_SETMASK, &all, &ours);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) RunChild(report.writeEnd.Get(), parent, environment);
  // Saved before pthread_sigmask runs, so the fork's errno is the one returned.
  const int forkError = errno;
  pthread_sigmask(SIG_SETMASK, &ours, nullptr);
  if (pid < 0) return {-1, forkError};
  report.writeEnd.Reset();
  // The pipe closes unwritten at the exec: the program runs.
  int error = 0;
  ssize_t count = 0;
  // EOF means the write end closed at the exec, so the program is running. A full int means the
  // child wrote its errno and exited.
  while ((count = read(report.readEnd.Get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (count != static_cast<ssize_t>(sizeof error)) return {pid, 0};
  // The child that failed is reaped here, so no zombie is left behind.
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return {-1, error};
}

void PreparedStart::RunChild(int report, pid_t parent, char* const* environment) const noexcept {
  // The program may be given the number the report has: the report moves
  // above every number given, or a failed exec would go untold.
  if (report <= highestGiven_) {
    // This takes the lowest free number above every given one and keeps close-on-exec: with report
    // 3 and stream 3 given, it moves to 4.
    const int moved = fcntl(report, F_DUPFD_CLOEXEC, highestGiven_ + 1);
    if (moved < 0) TellAndEnd(report);
    report = moved;
  }
  if (start_.endsWithParent) {
    // Asks the kernel to send SIGKILL to the child when the parent goes. The getppid check covers
    // a parent that ended before this request.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Had we ended before the request, the kernel would never send it.
    if (getppid() != parent) _exit(127);
  }
  // Our handlers would run our code in the child, and what we ignore the
  // program must not; SIGKILL and SIGSTOP refuse, and need not be asked.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) sigaction(signal, &standard, nullptr);
  }
  bool arranged = true;
  // Grouping picks at most one of these. A failure here skips every later step and ends in
  // TellAndEnd.
  if (start_.grouping == ProcessStart::Grouping::NewGroup) arranged = setpgid(0, 0) == 0;
  if (start_.grouping == ProcessStart::Grouping::NewSession) arranged = setsid() >= 0;
  for (const int stream : start_.nullStreams) {
    if (!arranged) break;
    // stdin gets /dev/null read-only, other streams write-only. If open returns the stream's own
    // number because it was closed, it stays in place.
    const int null = open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    arranged = null >= 0 && (null == stream || (dup2(null, stream) == stream && close(null) == 0));
  }
  for (const StreamReplacement& replacement : start_.replacements) {
    if (!arranged) break;
    // A descriptor already in place keeps its close-on-exec flag through dup2.
    arranged = replacement.source == replacement.stream ? fcntl(replacement.stream, F_SETFD, 0) == 0
                                                        : dup2(replacement.source, replacement.stream) >= 0;
  }
  if (arranged && !start_.directory.empty()) arranged = chdir(start_.directory.c_str()) == 0;
  if (arranged) {
    sigset_t none;
    sigemptyset(&none);
    // Clears the full mask set in Start, which would otherwise carry through the exec into the
    // program.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(start_.program.c_str(), argv_.data(), environment);
  }
  // Reached when any step failed or execve returned; errno is still that of the failing call.
  TellAndEnd(report);
}

void PreparedStart::TellAndEnd(int report) noexcept {
  // errno is read first, and _exit skips exit handlers and stdio buffers that were copied from the
  // parent.
  const int error = errno;
  [[maybe_unused]] const ssize_t written = write(report, &error, sizeof error);
  _exit(127);
}

StartedProcess StartProcess(const ProcessStart& start) { return PreparedStart(start).Start(); }

// Calls pidfd_open directly, which returns -1 where the kernel lacks it.
int OpenProcessDescriptor(pid_t pid) noexcept { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

ChildCheck ReapIfEnded(pid_t pid) {
  int status = 0;
  pid_t reaped = 0;
  while ((reaped = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  // With WNOHANG, 0 means the child is still running, so the default check is returned.
  if (reaped == 0) return {};
  if (reaped < 0) return {ChildCheck::State::Lost, 0, errno};
  return {ChildCheck::State::Ended, status, 0};
}

std::optional<int> WaitForExit(pid_t pid, const std::function<void()>& tick) {
  int status = 0;
  if (!tick) {
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return std::nullopt;
    }
    return status;
  }
  constexpr int TickMs = 250;
  // The process's own descriptor wakes the wait the moment it ends; where
  // the kernel has none, the wait wakes at each tick.
  // (A descriptor's close that succeeds leaves errno as the wait left it.)
  const UniqueFd ended(OpenProcessDescriptor(pid));
  while (true) {
    // Checked before each poll, so a process that ended before its descriptor opened is reaped at
    // once.
    const pid_t waited = waitpid(pid, &status, WNOHANG);
    if (waited == pid) return status;
    if (waited < 0 && errno != EINTR) return std::nullopt;
    pollfd watched{ended.Get(), POLLIN, 0};
    // With no descriptor the count is 0, so poll simply sleeps 250 ms; a process descriptor
    // becomes readable when the process ends.
    poll(&watched, ended ? 1 : 0, TickMs);
    tick();
  }
}

std::string EndDescription(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) {
    const int signal = WTERMSIG(waitStatus);
    return "ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  }
  return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
}

std::string EndedText(std::optional<int> waitStatus) {
  if (!waitStatus) return "ended in a way that could not be learnt";
  if (WIFSIGNALED(*waitStatus)) return EndDescription(*waitStatus);
  // A signal gives "ended by signal 15 (...)", and an exit gives "ended with exit status 3".
  return "ended with " + EndDescription(*waitStatus);
}

std::optional<std::string> FindProgram(const std::vector<std::string>& directories, std::string_view name) {
  // Only bare names are searched; a name with a '/' or an empty name finds nothing.
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  for (const std::string& directory : directories) {
    const std::string path = (std::filesystem::path(directory) / name).lexically_normal().string();
    struct stat status {};
    // The first directory in order holding a regular file this process may execute wins.
    if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0) return path;
  }
  return std::nullopt;
}

Pipe OpenPipe() noexcept {
  int ends[2];
  // Both ends are close-on-exec, which Start relies on: the write end closes when the exec
  // succeeds.
  if (pipe2(ends, O_CLOEXEC) != 0) return {};
  return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

bool ReadToEnd(int descriptor, std::chrono::steady_clock::time_point deadline, std::string& text) {
  char buffer[4096];
  while (true) {
    // Rounding up makes 0.4 ms left wait 1 ms instead of 0; a passed deadline gives 0, and the
    // read stops with ETIMEDOUT.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd watched{descriptor, POLLIN, 0};
    const int ready = left.count() <= 0 ? 0 : poll(&watched, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) errno = ETIMEDOUT;
    if (ready <= 0) return false;
    const ssize_t count = read(descriptor, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    // EOF means the writer closed. Text read before a failure stays in `text`.
    if (count == 0) return true;
    text.append(buffer, static_cast<std::size_t>(count));
  }
}

bool WriteAll(int descriptor, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure, so the loop cannot spin forever.
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

const std::string& OwnExecutable() {
  // Resolved once, on the first call; it is empty when the link cannot be read.
  static const std::string path = [] {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
  }();
  return path;
}

}  // namespace platform
