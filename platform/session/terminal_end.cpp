#include "platform/session/terminal_end.h"

#include <csignal>
#include <utility>

#include "platform/session/marked_processes.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// Long enough for a terminal to close its window when asked.
constexpr auto Grace = 2s;
// After that, how long killing goes on: something that cannot be killed at
// once (waiting on a hung device) is not looked for for ever.
constexpr auto KillingSpan = 5s;
constexpr auto Interval = 100ms;

}  // namespace

TerminalEnd::TerminalEnd(QPointer<ChildWatch> terminal, std::string mark, QObject* parent)
    : QObject(parent),
      terminal_(std::move(terminal)),
      mark_(std::move(mark)),
      graceEnd_(std::chrono::steady_clock::now() + Grace),
      giveUp_(graceEnd_ + KillingSpan) {
  Signal(SIGTERM);
  connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
  timer_.start(Interval);
}

TerminalEnd::~TerminalEnd() {
  if (!over_) Signal(SIGKILL);
}

void TerminalEnd::Look() {
  const auto now = std::chrono::steady_clock::now();
  // Looked for again each time: something may have been started by what
  // was asked to end, after the last look.
  const std::size_t left = Signal(now >= graceEnd_ ? SIGKILL : 0);
  if ((left > 0 || terminal_) && now < giveUp_) return;
  over_ = true;
  timer_.stop();
  deleteLater();
}

std::size_t TerminalEnd::Signal(int signal) const {
  if (terminal_ && signal != 0) terminal_->Terminate(signal);
  return SignalMarkedProcesses(mark_, signal);
}

}  // namespace platform
