#include "platform/session/session_handover.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <climits>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/process.h"

namespace platform {
namespace {

constexpr const char* ArgumentsVariable = "MORVID_SESSION_ARGUMENTS";
constexpr const char* TitleVariable = "MORVID_SESSION_TITLE";
constexpr const char* BeganVariable = "MORVID_SESSION_BEGAN";
constexpr const char* AnswerVariable = "MORVID_SESSION_ANSWER";
// What the starter answers when it takes the session; anything else, or
// nothing, is no.
constexpr std::string_view Taken = "go\n";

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
          std::string(TitleVariable) + '=' + handover.title, std::string(BeganVariable) + '=' + handover.beganPath,
          std::string(AnswerVariable) + '=' + handover.answerPath};
}

std::optional<SessionHandover> TakeSessionHandover() {
  auto argumentText = Take(ArgumentsVariable);
  auto title = Take(TitleVariable);
  auto beganPath = Take(BeganVariable);
  auto answerPath = Take(AnswerVariable);
  if (!argumentText || !title || !beganPath || !answerPath) return std::nullopt;
  return SessionHandover{std::move(*argumentText), std::move(*title), std::move(*beganPath), std::move(*answerPath)};
}

std::optional<SessionReport> SessionReport::Begin(const SessionHandover& handover) {
  // The answer's FIFO is opened first: the starter's answer, written once
  // "begun" is read, then has a reader to wait in, even after the starter
  // let go of its own end.
  const UniqueFd answer(open(handover.answerPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!answer) return std::nullopt;
  // Without a reader, opening for writing without blocking fails: that is
  // how a start given up before this shows itself.
  UniqueFd fifo(open(handover.beganPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  std::optional<SessionReport> report;
  if (fifo) report = SessionReport(std::move(fifo));
  if (report && !report->Send("begun\n")) report.reset();
  // Blocking from here: the read ends with the answer, or with nothing
  // once the starter has let go of the FIFO without answering.
  std::string answered;
  if (report && fcntl(answer.Get(), F_SETFL, fcntl(answer.Get(), F_GETFL) & ~O_NONBLOCK) == 0) {
    char buffer[8];
    ssize_t count = 0;
    while (answered.size() < Taken.size() &&
           ((count = read(answer.Get(), buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR)))
      if (count > 0) answered.append(buffer, static_cast<std::size_t>(count));
  }
  if (answered != Taken) return std::nullopt;
  return report;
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
  while ((written = write(descriptor_.Get(), line.data(), line.size())) < 0 && errno == EINTR) {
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

std::optional<StarterHandshake> StarterHandshake::Make(const std::filesystem::path& folder, const std::string& name) {
  const std::filesystem::path began = folder / ("began-" + name);
  const std::filesystem::path answer = folder / ("answer-" + name);
  // The answer's FIFO is held open for reading and writing: opening it
  // never waits for a session, and an answer written before the session
  // reads it is kept until it does.
  UniqueFd report;
  UniqueFd answerDescriptor;
  if (mkfifo(began.c_str(), 0600) == 0 && mkfifo(answer.c_str(), 0600) == 0) {
    report.Reset(open(began.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (report) answerDescriptor.Reset(open(answer.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (answerDescriptor) return StarterHandshake(began, answer, std::move(report), std::move(answerDescriptor));
  }
  const int error = errno;
  report.Reset();
  unlink(began.c_str());
  unlink(answer.c_str());
  errno = error;
  return std::nullopt;
}

StarterHandshake::StarterHandshake(std::filesystem::path began, std::filesystem::path answer, UniqueFd report,
                                   UniqueFd answerDescriptor) noexcept
    : began_(std::move(began)),
      answer_(std::move(answer)),
      report_(std::move(report)),
      answerDescriptor_(std::move(answerDescriptor)) {}

StarterHandshake& StarterHandshake::operator=(StarterHandshake&& other) noexcept {
  if (this != &other) {
    Release();
    began_ = std::move(other.began_);
    answer_ = std::move(other.answer_);
    report_ = std::move(other.report_);
    answerDescriptor_ = std::move(other.answerDescriptor_);
  }
  return *this;
}

StarterHandshake::~StarterHandshake() { Release(); }

void StarterHandshake::Release() noexcept {
  if (!answerDescriptor_) return;
  // Removed before the answer's end is closed: a session that finds the
  // answer's end closed has no FIFO to begin again with.
  unlink(began_.c_str());
  unlink(answer_.c_str());
  answerDescriptor_.Reset();
  report_.Reset();
}

SessionHandover StarterHandshake::Handover(std::string argumentText, std::string title) const {
  return {std::move(argumentText), std::move(title), began_.string(), answer_.string()};
}

void StarterHandshake::Accept() const {
  // A few bytes into a FIFO nobody else writes to: they fit.
  [[maybe_unused]] const bool written = WriteAll(answerDescriptor_.Get(), Taken);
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
  // What a program's exit status can be: anything else is no session's.
  if (status < 0 || status > 255) return {};
  return {SessionLine::Kind::Done, status};
}

std::string WindowTitleSequence(const std::string& title) {
  std::string sequence = "\033]2;";
  for (const char character : title)
    if (!IsControl(character)) sequence += character;
  return sequence + '\007';
}

}  // namespace platform
