#include "platform/session/terminal_sessions.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "platform/process.h"
#include "platform/search_path.h"
#include "platform/session/child_watch.h"
#include "platform/session/output_tail.h"
#include "platform/session/session_end.h"
#include "platform/session/session_handover.h"
#include "platform/session/spawned_child.h"
#include "platform/session/terminal_end.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// How many of a terminal's last lines are told with what became of it.
constexpr int TerminalWordLines = 3;

bool IsExecutableFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

// Tells the request's caller, once, how the session went.
void TellEnd(SessionRequest& request, bool succeeded) {
  if (request.ended) std::exchange(request.ended, nullptr)(succeeded);
}

// A start's own handshake folder, with the handshake for its first
// program made in it.
struct Rendezvous {
  fs::path folder;
  StarterHandshake first;
};

// Why no handshake could be made in the start's folder `rendezvous`. It
// names the folder that holds it, the one the user chose (TMPDIR), whose
// file system refuses FIFOs: FAT and exFAT take folders but no FIFO.
std::string NoHandshake(const fs::path& rendezvous, int error) {
  return "no handshake could be made in " + rendezvous.parent_path().string() + ": " + std::strerror(error);
}

// The lines a session writes to its FIFO ("begun", "read", "outcome <text>",
// "done <status>"), and what they settle: the request's guard is let go
// once the script has been read or the script has run. Whoever can open
// the FIFO can write to it: a line longer than any the session writes is
// passed over, so that nothing it sends grows without bound here.
class SessionReportReader {
 public:
  explicit SessionReportReader(UniqueFd fifo) noexcept : fifo_(std::move(fifo)) {}

  // Reads what is there now. True when something came; Ended then tells
  // whether the last read found no writer.
  bool ReadAvailable(SessionRequest& request) {
    bool any = false;
    char buffer[256];
    ended_ = false;
    while (fifo_) {
      const ssize_t count = read(fifo_.Get(), buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      // No writer at all reads as the end too; the caller knows whether
      // one has come.
      ended_ = count == 0 || (count < 0 && errno != EAGAIN);
      if (count <= 0) break;
      any = true;
      pending_.append(buffer, static_cast<std::size_t>(count));
      TakeLines(request);
    }
    return any;
  }

  [[nodiscard]] bool Ended() const noexcept { return ended_; }
  // The status the script ended with, once it has run.
  [[nodiscard]] const std::optional<int>& Done() const noexcept { return done_; }
  // The session's words on how its script went; empty when it gave none.
  [[nodiscard]] const std::string& Outcome() const noexcept { return outcome_; }
  [[nodiscard]] int Descriptor() const noexcept { return fifo_.Get(); }

 private:
  // Longer than the longest line a session writes: an outcome escaped.
  static constexpr std::size_t LongestLine = 2 * MaxOutcomeBytes + 64;

  void TakeLines(SessionRequest& request) {
    for (std::size_t end = 0; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1)) {
      if (std::exchange(overlong_, false)) continue;
      const SessionLine line = ParseSessionLine(std::string_view(pending_).substr(0, end));
      if (line.kind == SessionLine::Kind::Read || line.kind == SessionLine::Kind::Done) request.heldUntilRead.reset();
      if (line.kind == SessionLine::Kind::Outcome) outcome_ = line.text;
      if (line.kind == SessionLine::Kind::Done) done_ = line.status;
    }
    if (pending_.size() > LongestLine) {
      pending_.clear();
      overlong_ = true;
    }
  }

  UniqueFd fifo_;
  std::string pending_;
  bool overlong_ = false;  // the line being read is passed over up to its end
  bool ended_ = false;
  std::string outcome_;
  std::optional<int> done_;
};

// How a terminal is told the program to run: foot takes it as its trailing
// arguments and knows no "-e"; the others take "-e" and the program.
std::vector<std::string> TerminalArguments(const std::string& terminal, const std::string& program) {
  std::error_code error;
  const fs::path real = fs::canonical(terminal, error);
  if ((error ? fs::path(terminal) : real).filename() == "foot") return {terminal, program};
  return {terminal, "-e", program};
}

// One request started in terminals, one after another until one begins it;
// then the session is followed through its FIFO until its script has run.
class TerminalStart : public QObject {
 public:
  TerminalStart(TerminalSessions* sessions, const TerminalSessionsOptions& options, SessionRequest request,
                std::string program, Rendezvous rendezvous)
      : QObject(sessions),
        sessions_(sessions),
        terminals_(options.terminals),
        tellEnd_(options.tellEnd),
        tellNotBegun_(options.tellNotBegun),
        limit_(options.beginLimit),
        request_(std::move(request)),
        program_(std::move(program)),
        rendezvous_(std::move(rendezvous.folder)),
        before_(MarkOf(request_.outputFile)),
        handshake_(std::move(rendezvous.first)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
      const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(limit_).count();
      GiveUp("no session began within " + QString::number(seconds).toStdString() + " seconds");
    });
  }
  ~TerminalStart() override {
    CloseFifo();
    std::error_code ignored;
    fs::remove_all(rendezvous_, ignored);
  }
  TerminalStart(const TerminalStart&) = delete;
  TerminalStart& operator=(const TerminalStart&) = delete;

  void TryNext() {
    while (next_ < terminals_.size()) {
      const std::string& terminal = terminals_[next_++];
      // The first terminal takes the handshake made with the start; each
      // later one gets its own, so that a late session of one given up finds
      // none. Without one no terminal is started, and the terminals left are
      // not blamed for it.
      if (!handshake_) handshake_ = StarterHandshake::Make(rendezvous_, std::to_string(next_));
      if (!handshake_) {
        noHandshake_ = NoHandshake(rendezvous_, errno);
        break;
      }
      report_ = std::make_unique<SessionReportReader>(handshake_->TakeReport());
      // A terminal that cannot open its window says why on its standard
      // error ("Can't open display"); that goes into the box, not the void.
      Pipe said = OpenPipe();
      if (!said.readEnd) {
        tried_.push_back({terminal, std::strerror(errno), {}});
        CloseFifo();
        continue;
      }
      const SessionHandover handover = handshake_->Handover(request_.argumentText, request_.title);
      SpawnedChild child = SpawnChild(
          {terminal, TerminalArguments(terminal, program_), HandoverEnvironment(handover), said.writeEnd.Get()});
      // Only the terminal writes now: its end is the pipe's end.
      said.writeEnd.Reset();
      if (child.pid < 0) {
        tried_.push_back({terminal, std::strerror(child.error), {}});
        CloseFifo();
        continue;
      }
      Watch(terminal, std::move(child));
      // Read for as long as the terminal runs, session or not, so that it
      // never blocks on a full pipe; it goes with the terminal's watch.
      words_ = new OutputTail(std::move(said.readEnd), watch_);
      return;
    }
    if (tellNotBegun_) tellNotBegun_(request_, {std::move(tried_), std::move(noHandshake_)});
    TellEnd(request_, false);
    emit sessions_->NotBegun();
    deleteLater();
  }

 private:
  void Watch(const std::string& terminal, SpawnedChild child) {
    terminal_ = terminal;
    fifoNotifier_ = new QSocketNotifier(report_->Descriptor(), QSocketNotifier::Read, this);
    connect(fifoNotifier_, &QSocketNotifier::activated, this, [this] { FollowReport(); });
    watch_ = new ChildWatch(
        std::move(child),
        [this](std::optional<int> status) {
          // The session may have begun, and even ended, before its terminal
          // ends; and a terminal that hands its window to a server ends at
          // once with success, the session beginning later.
          if (Begun()) return;
          if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return;
          GiveUp(EndedText(status) + " before the session began");
        },
        sessions_);
    timer_.start(limit_);
  }

  void FollowReport() {
    if (!report_) return;
    if (begun_) {
      report_->ReadAvailable(request_);
    } else if (!Begun()) {
      // A writer that closed without a word leaves the FIFO readable for
      // good: from then on the terminal's end or the limit decides.
      if (report_->Ended()) fifoNotifier_->setEnabled(false);
      return;
    }
    if (const std::optional<int> done = report_->Done()) {
      Tell(*done, report_->Outcome());
      TellEnd(request_, *done == 0);
      emit sessions_->Done(*done);
      return Settle();
    }
    if (!report_->Ended()) return;
    // Closed or killed before the script had run: nobody saw how it ended.
    CloseFifo();
    Tell(std::nullopt, {});
    TellEnd(request_, false);
    emit sessions_->Unfinished();
    deleteLater();
  }

  // True once the session has said it began; the start is then settled
  // and the terminal no longer watched.
  bool Begun() {
    if (begun_) return true;
    if (!report_ || !report_->ReadAvailable(request_)) return false;
    begun_ = true;
    handshake_->Accept();
    timer_.stop();
    if (watch_) watch_->Forget();
    emit sessions_->Began(QString::fromStdString(terminal_));
    return true;
  }

  void GiveUp(const std::string& reason) {
    // A session that began at the last moment is kept; once the handshake
    // is withdrawn, a session beginning later is not taken and does not run.
    if (Begun()) return;
    CloseFifo();
    if (watch_) {
      watch_->Forget();
      new TerminalEnd(watch_, sessions_);
    }
    tried_.push_back({terminal_, reason, words_ ? words_->LastLines(TerminalWordLines) : std::string()});
    TryNext();
  }

  void Tell(std::optional<int> scriptStatus, std::string outcome) {
    if (tellEnd_)
      tellEnd_(request_, {scriptStatus, std::move(outcome), OutputAgainst(request_.outputFile, before_), false,
                          std::nullopt, {}});
  }

  void Settle() {
    CloseFifo();
    deleteLater();
  }

  void CloseFifo() {
    timer_.stop();
    // This may run inside the notifier's own signal: it is retired, not deleted.
    if (QSocketNotifier* notifier = std::exchange(fifoNotifier_, nullptr)) {
      notifier->setEnabled(false);
      notifier->deleteLater();
    }
    report_.reset();
    handshake_.reset();
  }

  TerminalSessions* sessions_;
  std::vector<std::string> terminals_;
  SessionEndTeller tellEnd_;
  SessionNotBegunTeller tellNotBegun_;
  std::chrono::milliseconds limit_;
  SessionRequest request_;
  std::string program_;
  fs::path rendezvous_;
  FileMark before_;
  std::size_t next_ = 0;
  std::vector<TerminalTried> tried_;
  std::string noHandshake_;  // why the terminals after those tried were not
  std::string terminal_;
  std::unique_ptr<SessionReportReader> report_;
  std::optional<StarterHandshake> handshake_;
  bool begun_ = false;
  QSocketNotifier* fifoNotifier_ = nullptr;
  QPointer<ChildWatch> watch_;
  QPointer<OutputTail> words_;
  QTimer timer_;
};

// A session without a window: our child, its output kept to tell a
// failure, its report read as from a terminal; its end decides what is told.
class WindowlessRun : public QObject {
 public:
  WindowlessRun(TerminalSessions* sessions, SessionEndTeller tellEnd, SessionRequest request, fs::path rendezvous,
                StarterHandshake handshake, UniqueFd output, SpawnedChild child)
      : QObject(sessions),
        tellEnd_(std::move(tellEnd)),
        request_(std::move(request)),
        rendezvous_(std::move(rendezvous)),
        before_(MarkOf(request_.outputFile)),
        handshake_(std::move(handshake)),
        report_(handshake_.TakeReport()),
        tail_(new OutputTail(std::move(output), this)) {
    auto* notifier = new QSocketNotifier(report_.Descriptor(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
      report_.ReadAvailable(request_);
      // At the end the FIFO would stay readable for ever.
      if (report_.Ended()) notifier->setEnabled(false);
    });
    new ChildWatch(
        std::move(child),
        [this, sessions](std::optional<int> status) {
          report_.ReadAvailable(request_);
          request_.heldUntilRead.reset();
          TellEnd(request_, report_.Done() == 0 && status == 0);
          if (tellEnd_)
            tellEnd_(request_, {report_.Done(), report_.Outcome(), OutputAgainst(request_.outputFile, before_), true,
                                status, tail_->LastLines()});
          if (!report_.Done()) emit sessions->Unfinished();
          deleteLater();
          if (status) emit sessions->Ended(*status);
        },
        this);
  }
  ~WindowlessRun() override {
    std::error_code ignored;
    fs::remove_all(rendezvous_, ignored);
  }
  WindowlessRun(const WindowlessRun&) = delete;
  WindowlessRun& operator=(const WindowlessRun&) = delete;

 private:
  SessionEndTeller tellEnd_;
  SessionRequest request_;
  fs::path rendezvous_;
  FileMark before_;
  // Held for the run: the answer waits in its FIFO until the session reads it.
  StarterHandshake handshake_;
  SessionReportReader report_;
  OutputTail* tail_;
};

// Where handshake folders live: the login's own runtime folder, which a new
// login starts empty, or else the temporary folder.
fs::path RendezvousParent() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  if (runtime != nullptr && *runtime == '/' && fs::is_directory(runtime, error)) return runtime;
  return fs::temp_directory_path(error);
}

// Handshake folders whose Morvid has ended (killed before it could clear
// them) are cleared; the folder's name carries the pid that made it. A pid
// used again by now only keeps a folder a little longer.
void ClearStaleRendezvous(const fs::path& parent) {
  constexpr std::string_view prefix = "morvid-session-";
  std::error_code error;
  for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    pid_t pid = 0;
    const auto [stop, failure] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (failure != std::errc() || stop == rest.data() + rest.size() || *stop != '-' || pid <= 0) continue;
    struct stat status {};
    if (lstat(it->path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid()) continue;
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

// Nothing, with `failure` saying why and where, when the folder or the
// first handshake in it cannot be made.
std::optional<Rendezvous> MakeRendezvous(std::string& failure) {
  const fs::path parent = RendezvousParent();
  if (parent.empty()) {
    failure = std::string("no handshake folder could be made: ") + std::strerror(errno);
    return std::nullopt;
  }
  ClearStaleRendezvous(parent);
  std::string pattern = (parent / ("morvid-session-" + std::to_string(getpid()) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    failure = "no handshake folder could be made in " + parent.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  const fs::path folder(pattern);
  std::optional<StarterHandshake> first = StarterHandshake::Make(folder, "1");
  if (!first) {
    failure = NoHandshake(folder, errno);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return std::nullopt;
  }
  return Rendezvous{folder, std::move(*first)};
}

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

}  // namespace

TerminalSessionsOptions DesktopSessionOptions() {
  TerminalSessionsOptions options;
  std::error_code error;
  if (const fs::path self = platform::OwnExecutable(); !self.empty())
    options.programDirectories = {self.parent_path(), self.parent_path() / ".." / "libexec" / "morvid"};
  const bool x11 = IsSet("DISPLAY");
  if (!x11 && !IsSet("WAYLAND_DISPLAY")) return options;
  // Without an X display (Wayland without Xwayland) xterm cannot open a
  // window: the terminals that speak Wayland come first, and xterm stays
  // last, so that its own words tell why when none of them is there.
  std::vector<std::string_view> names{"x-terminal-emulator"};
  if (!x11) names.insert(names.end(), {"gnome-terminal", "konsole", "kgx", "foot"});
  names.push_back("xterm");
  std::vector<fs::path> seen;
  for (const std::string_view name : names) {
    for (const std::string& directory : SearchPathDirectories()) {
      const fs::path candidate = fs::path(directory) / name;
      if (!IsExecutableFile(candidate)) continue;
      // x-terminal-emulator is often xterm itself: no use trying it twice.
      const fs::path real = fs::canonical(candidate, error);
      if (std::find(seen.begin(), seen.end(), real) == seen.end()) {
        seen.push_back(real);
        options.terminals.push_back(candidate.string());
      }
      break;
    }
  }
  return options;
}

TerminalSessions::TerminalSessions(TerminalSessionsOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

SessionStart TerminalSessions::Start(const SessionRequest& request) {
  const std::optional<std::string> program = FindProgram(options_.programDirectories, request.program);
  if (!program) {
    std::string failure = request.program + " was not found in";
    const char* separator = " ";
    for (const std::string& directory : options_.programDirectories)
      failure += std::exchange(separator, ", ") + directory;
    return {false, failure};
  }
  if (options_.terminals.empty()) return StartWithoutWindow(request, *program);
  std::string failure;
  std::optional<Rendezvous> rendezvous = MakeRendezvous(failure);
  if (!rendezvous) return {false, failure};
  (new TerminalStart(this, options_, request, *program, std::move(*rendezvous)))->TryNext();
  return {true};
}

SessionStart TerminalSessions::StartWithoutWindow(const SessionRequest& request, const std::string& program) {
  std::string failure;
  std::optional<Rendezvous> rendezvous = MakeRendezvous(failure);
  if (!rendezvous) return {false, failure};
  const auto fail = [&](const std::string& what, int error) -> SessionStart {
    std::error_code ignored;
    fs::remove_all(rendezvous->folder, ignored);
    return {false, what + ": " + std::strerror(error)};
  };
  StarterHandshake& handshake = rendezvous->first;
  Pipe output = OpenPipe();
  if (!output.readEnd) return fail("no pipe for its output could be made", errno);
  // Our own child, which nothing gives up: it is taken before it asks.
  handshake.Accept();
  SpawnedChild child = SpawnChild({program,
                                   {program},
                                   HandoverEnvironment(handshake.Handover(request.argumentText, request.title)),
                                   output.writeEnd.Get()});
  // Only the child writes now: its end is the pipe's end.
  output.writeEnd.Reset();
  if (child.pid < 0) return fail(program, child.error);
  new WindowlessRun(this, options_.tellEnd, request, rendezvous->folder, std::move(handshake),
                    std::move(output.readEnd), std::move(child));
  return {true};
}

}  // namespace platform
