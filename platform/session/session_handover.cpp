#include "platform/session/session_handover.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <climits>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <utility>

namespace platform {
namespace {

constexpr const char* ArgumentsVariable = "MORVID_SESSION_ARGUMENTS";
constexpr const char* TitleVariable = "MORVID_SESSION_TITLE";
constexpr const char* BeganVariable = "MORVID_SESSION_BEGAN";

// Cut to at most `limit` bytes, never inside a UTF-8 sequence.
void CutWhole(std::string& text, std::size_t limit) {
  if (text.size() <= limit) return;
  text.resize(limit);
  std::size_t lead = text.size();
  while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead == 0) return;
  const auto first = static_cast<unsigned char>(text[lead - 1]);
  const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  if (lead - 1 + length > text.size()) text.resize(lead - 1);
}

bool IsControl(char character) {
  return static_cast<unsigned char>(character) < 0x20 || character == 0x7f;
}

// One line of text: backslashes and line ends written as "\\" and "\n".
std::string EscapedOutcome(std::string_view outcome) {
  std::string text(outcome);
  CutWhole(text, MaxOutcomeBytes);
  std::string escaped;
  for (const char character : text) {
    if (character == '\\') escaped += "\\\\";
    else if (character == '\n') escaped += "\\n";
    else if (!IsControl(character)) escaped += character;
  }
  return escaped;
}

std::string UnescapedOutcome(std::string_view line) {
  std::string text;
  for (std::size_t index = 0; index < line.size() && text.size() <= MaxOutcomeBytes; ++index) {
    char character = line[index];
    if (character == '\\' && index + 1 < line.size()) {
      character = line[++index];
      if (character == 'n') character = '\n';
    } else if (IsControl(character)) {
      continue;
    }
    if (character == '\n' || !IsControl(character)) text += character;
  }
  CutWhole(text, MaxOutcomeBytes);
  return text;
}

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

void SessionReport::Done(int status, std::string_view outcome) const {
  // Both lines in one write: the starter settles at "done" and must have
  // the outcome by then.
  std::string lines = outcome.empty() ? "" : "outcome " + EscapedOutcome(outcome) + "\n";
  [[maybe_unused]] const bool sent = Send(lines + "done " + std::to_string(status) + "\n");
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
  // Shorter than PIPE_BUF (an outcome is cut to fit), so the lines go whole
  // or not at all.
  static_assert(2 * MaxOutcomeBytes + 64 < PIPE_BUF);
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
  constexpr std::string_view outcome = "outcome ";
  if (line.starts_with(outcome)) return {SessionLine::Kind::Outcome, 0, UnescapedOutcome(line.substr(outcome.size()))};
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
    if (!IsControl(character)) sequence += character;
  return sequence + '\007';
}

}  // namespace platform
