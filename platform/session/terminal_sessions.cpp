#include "platform/session/terminal_sessions.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "platform/messages.h"
#include "platform/search_path.h"
#include "platform/session/output_tail.h"
#include "platform/session/session_handover.h"
#include "platform/session/spawned_child.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// How many of a terminal's last lines its entry in the error box shows.
constexpr int TerminalWordLines = 3;

bool IsExecutableFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

void ShowError(const std::string& text) { ShowMessage(text, MessageKind::Error, MessageButtons::Ok); }

// A child of ours, reaped as soon as its process descriptor says it ended;
// `ended` then gets its wait status, and the watch removes itself.
class ChildWatch : public QObject {
 public:
  ChildWatch(const SpawnedChild& child, std::function<void(int)> ended, QObject* parent)
      : QObject(parent), pid_(child.pid), descriptor_(child.pidDescriptor), ended_(std::move(ended)) {
    if (descriptor_ >= 0) {
      auto* notifier = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
      connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
        if (Reap()) notifier->setEnabled(false);
      });
    } else {
      // Without process descriptors (an old kernel, a strict sandbox) the
      // child is asked after now and then instead.
      auto* timer = new QTimer(this);
      connect(timer, &QTimer::timeout, this, [this, timer] {
        if (Reap()) timer->stop();
      });
      timer->start(100);
    }
  }
  ~ChildWatch() override {
    if (descriptor_ >= 0) close(descriptor_);
  }
  ChildWatch(const ChildWatch&) = delete;
  ChildWatch& operator=(const ChildWatch&) = delete;

  // Nothing is told any more when the child ends; it is still reaped.
  void Forget() { ended_ = nullptr; }
  // Ends the child, if it still runs, and what it started in its process
  // group. A reaped child's pid may be someone else's by now.
  void Terminate() const {
    if (running_) kill(-pid_, SIGTERM);
  }

 private:
  bool Reap() {
    // An error box shown on the end runs a nested event loop, which can
    // bring the same wake-up again: the pid must not be waited for twice.
    if (!running_) return true;
    const std::optional<int> status = ReapIfEnded(pid_);
    if (!status) return false;
    running_ = false;
    if (ended_) std::exchange(ended_, nullptr)(*status);
    deleteLater();
    return true;
  }

  pid_t pid_;
  int descriptor_;
  std::function<void(int)> ended_;
  bool running_ = true;
};

// How a terminal is told the program to run: foot takes it as its trailing
// arguments and knows no "-e"; the others take "-e" and the program.
std::vector<std::string> TerminalArguments(const std::string& terminal, const std::string& program) {
  std::error_code error;
  const fs::path real = fs::canonical(terminal, error);
  if ((error ? fs::path(terminal) : real).filename() == "foot") return {terminal, program};
  return {terminal, "-e", program};
}

// One request started in terminals, one after another until one begins it.
class TerminalStart : public QObject {
 public:
  TerminalStart(TerminalSessions* sessions, const TerminalSessionsOptions& options, SessionRequest request,
                std::string program, fs::path rendezvous)
      : QObject(sessions),
        sessions_(sessions),
        terminals_(options.terminals),
        limit_(options.beginLimit),
        request_(std::move(request)),
        program_(std::move(program)),
        rendezvous_(std::move(rendezvous)) {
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
      const fs::path began = rendezvous_ / ("began-" + std::to_string(next_));
      if (mkfifo(began.c_str(), 0600) != 0 || (fifo_ = open(began.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
        tried_.push_back(terminal + ": " + std::strerror(errno));
        continue;
      }
      // A terminal that cannot open its window says why on its standard
      // error ("Can't open display"); that goes into the box, not the void.
      int said[2];
      if (pipe2(said, O_CLOEXEC) != 0) {
        tried_.push_back(terminal + ": " + std::strerror(errno));
        CloseFifo();
        continue;
      }
      const SpawnedChild child =
          SpawnChild({terminal, TerminalArguments(terminal, program_),
                      HandoverEnvironment({request_.argumentText, request_.title, began}), said[1]});
      close(said[1]);
      if (child.pid < 0) {
        close(said[0]);
        tried_.push_back(terminal + ": " + std::strerror(child.error));
        CloseFifo();
        continue;
      }
      Watch(terminal, child);
      // Read for as long as the terminal runs, session or not, so that it
      // never blocks on a full pipe; it goes with the terminal's watch.
      words_ = new OutputTail(said[0], watch_);
      return;
    }
    std::string text = request_.program + " could not be started in a terminal window. Tried:";
    for (const std::string& line : tried_) text += "\n" + line;
    ShowError(text);
    emit sessions_->NotBegun();
    deleteLater();
  }

 private:
  void Watch(const std::string& terminal, const SpawnedChild& child) {
    terminal_ = terminal;
    fifoNotifier_ = new QSocketNotifier(fifo_, QSocketNotifier::Read, this);
    connect(fifoNotifier_, &QSocketNotifier::activated, this, [this] {
      // A writer that closed without a word leaves the FIFO readable for
      // good: from then on the terminal's end or the limit decides.
      if (!Begun()) fifoNotifier_->setEnabled(false);
    });
    watch_ = new ChildWatch(
        child,
        [this](int status) {
          // The session may have begun, and even ended, before its terminal
          // ends; and a terminal that hands its window to a server ends at
          // once with success, the session beginning later.
          if (Begun()) return;
          if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
          GiveUp("ended with " + DescribeEnd(status) + " before the session began");
        },
        sessions_);
    timer_.start(limit_);
  }

  // True, and the start settled, when the session has said it began.
  bool Begun() {
    if (fifo_ < 0) return false;
    char buffer[16];
    ssize_t count = 0;
    while ((count = read(fifo_, buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    if (count <= 0) return false;
    if (watch_) watch_->Forget();
    emit sessions_->Began(QString::fromStdString(terminal_));
    Settle();
    return true;
  }

  void GiveUp(const std::string& reason) {
    // A session that began at the last moment is kept; once the FIFO is
    // closed, a session beginning later finds nobody and does not run.
    if (Begun()) return;
    CloseFifo();
    if (watch_) {
      watch_->Forget();
      watch_->Terminate();
    }
    tried_.push_back(terminal_ + ": " + reason + LastWords());
    TryNext();
  }

  // The last lines the terminal wrote itself, indented under its entry.
  std::string LastWords() {
    if (!words_) return {};
    std::string words = words_->LastLines(TerminalWordLines);
    if (words.empty()) return {};
    std::string indented = "\n  ";
    for (const char character : words) indented += character == '\n' ? std::string("\n  ") : std::string(1, character);
    return indented;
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
    if (fifo_ >= 0) close(std::exchange(fifo_, -1));
  }

  TerminalSessions* sessions_;
  std::vector<std::string> terminals_;
  std::chrono::milliseconds limit_;
  SessionRequest request_;
  std::string program_;
  fs::path rendezvous_;
  std::size_t next_ = 0;
  std::vector<std::string> tried_;
  std::string terminal_;
  int fifo_ = -1;
  QSocketNotifier* fifoNotifier_ = nullptr;
  QPointer<ChildWatch> watch_;
  QPointer<OutputTail> words_;
  QTimer timer_;
};

std::optional<std::string> FindProgram(const std::vector<std::string>& directories, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  for (const std::string& directory : directories) {
    const fs::path candidate = fs::path(directory) / name;
    if (IsExecutableFile(candidate)) return candidate.lexically_normal().string();
  }
  return std::nullopt;
}

std::optional<fs::path> MakeRendezvous() {
  std::error_code error;
  std::string pattern = (fs::temp_directory_path(error) / "morvid-session-XXXXXX").string();
  if (error || mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  return fs::path(pattern);
}

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

}  // namespace

TerminalSessionsOptions DesktopSessionOptions() {
  TerminalSessionsOptions options;
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) options.programDirectories = {self.parent_path(), self.parent_path() / ".." / "libexec" / "morvid"};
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

bool TerminalSessions::Start(const SessionRequest& request) {
  const std::optional<std::string> program = FindProgram(options_.programDirectories, request.program);
  if (!program) return false;
  if (options_.terminals.empty()) return StartWithoutWindow(request, *program);
  const std::optional<fs::path> rendezvous = MakeRendezvous();
  if (!rendezvous) return false;
  (new TerminalStart(this, options_, request, *program, *rendezvous))->TryNext();
  return true;
}

bool TerminalSessions::StartWithoutWindow(const SessionRequest& request, const std::string& program) {
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) return false;
  const SpawnedChild child = SpawnChild({program, {program, request.argumentText}, {}, output[1]});
  close(output[1]);
  if (child.pid < 0) {
    close(output[0]);
    return false;
  }
  auto* tail = new OutputTail(output[0], this);
  new ChildWatch(
      child,
      [this, tail, request](int status) {
        if (status != 0)
          ShowError(request.program + request.argumentText + " ended with " + DescribeEnd(status) + ":\n" +
                    tail->LastLines());
        tail->deleteLater();
        emit Ended(status);
      },
      this);
  return true;
}

}  // namespace platform
