#include "platform/session/session_handover.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <utility>

namespace platform {
namespace {

constexpr const char* ArgumentsVariable = "MORVID_SESSION_ARGUMENTS";
constexpr const char* TitleVariable = "MORVID_SESSION_TITLE";
constexpr const char* BeganVariable = "MORVID_SESSION_BEGAN";

std::optional<std::string> Take(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string taken = value;
  unsetenv(name);
  return taken;
}

}  // namespace

std::vector<std::string> HandoverEnvironment(const SessionHandover& handover) {
  return {std::string(ArgumentsVariable) + '=' + handover.argumentText,
          std::string(TitleVariable) + '=' + handover.title, std::string(BeganVariable) + '=' + handover.beganPath};
}

std::optional<SessionHandover> TakeSessionHandover() {
  auto argumentText = Take(ArgumentsVariable);
  auto title = Take(TitleVariable);
  auto beganPath = Take(BeganVariable);
  if (!argumentText || !title || !beganPath) return std::nullopt;
  return SessionHandover{std::move(*argumentText), std::move(*title), std::move(*beganPath)};
}

std::optional<SessionReport> SessionReport::Begin(const std::string& beganPath) {
  // Without a reader, opening for writing without blocking fails: that is
  // how a given-up start shows itself.
  const int fifo = open(beganPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fifo < 0) return std::nullopt;
  SessionReport report(fifo);
  if (!report.Send("begun\n")) return std::nullopt;
  return report;
}

SessionReport::SessionReport(SessionReport&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

SessionReport& SessionReport::operator=(SessionReport&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

SessionReport::~SessionReport() {
  if (descriptor_ >= 0) close(descriptor_);
}

void SessionReport::ScriptRead() const { [[maybe_unused]] const bool sent = Send("read\n"); }

void SessionReport::Done(int status) const {
  [[maybe_unused]] const bool sent = Send("done " + std::to_string(status) + "\n");
}

bool SessionReport::Send(std::string_view line) const {
  // A starter that has gone away would end the session with SIGPIPE; the
  // signal is held back for this write and then dropped.
  sigset_t pipeSignal;
  sigset_t previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  ssize_t written = 0;
  // Shorter than PIPE_BUF, so the line goes whole or not at all.
  while ((written = write(descriptor_, line.data(), line.size())) < 0 && errno == EINTR) {
  }
  const int error = errno;
  if (written < 0 && error == EPIPE) {
    const timespec now{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return written == static_cast<ssize_t>(line.size());
}

SessionLine ParseSessionLine(std::string_view line) {
  if (line == "begun") return {SessionLine::Kind::Begun};
  if (line == "read") return {SessionLine::Kind::Read};
  constexpr std::string_view done = "done ";
  if (!line.starts_with(done)) return {};
  const std::string_view number = line.substr(done.size());
  int status = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), status);
  if (error != std::errc() || end != number.data() + number.size() || number.empty()) return {};
  return {SessionLine::Kind::Done, status};
}

std::string WindowTitleSequence(const std::string& title) {
  std::string sequence = "\033]2;";
  for (const char character : title)
    if (static_cast<unsigned char>(character) >= 0x20 && character != 0x7f) sequence += character;
  return sequence + '\007';
}

}  // namespace platform
