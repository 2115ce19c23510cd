#include "platform/session/program_answer.h"

#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include "platform/run_for_answer.h"
#include "platform/session/child_watch.h"

namespace platform {

ProgramAnswer::ProgramAnswer(const ProcessStart& start, std::chrono::milliseconds limit,
                             std::function<void(const Result&)> done, QObject* parent)
    : QObject(parent), done_(std::move(done)) {
  limit_.setSingleShot(true);
  connect(&limit_, &QTimer::timeout, this, [this] {
    KillUnlessReaped();
    result_.status.reset();
    Finish();
  });
  ProcessStart asked = start;
  // No terminal of ours for it: a backend that would ask there for a
  // password fails at once instead of stopping until the limit.
  asked.grouping = ProcessStart::Grouping::NewSession;
  AskedProgram child = StartAsked(asked, ErrorOutput::InTheAnswer);
  if (child.pid < 0) {
    // Told from the event loop, as an answer always is.
    QTimer::singleShot(0, this, [this] { Finish(); });
    return;
  }
  pid_ = child.pid;
  output_ = std::move(child.answer);
  fcntl(output_.Get(), F_SETFL, fcntl(output_.Get(), F_GETFL) | O_NONBLOCK);
  notifier_ = new QSocketNotifier(output_.Get(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadAvailable(); });
  watch_ = new ChildWatch(
      // Our unreaped child keeps its pid, so the descriptor names the right one.
      {pid_, UniqueFd(OpenProcessDescriptor(pid_)), 0},
      [this](std::optional<int> status) {
        childEnded_ = true;
        result_.status = status;
        // What it wrote last may still wait in the pipe.
        ReadAvailable();
      },
      // Kept by our parent, so that a child killed as this goes is still reaped.
      parent);
  limit_.start(limit);
}

ProgramAnswer::~ProgramAnswer() {
  if (watch_) watch_->Forget();
  KillUnlessReaped();
}

void ProgramAnswer::KillUnlessReaped() const {
  // The watch tells the reaping at once, so an unended child still holds
  // its pid and its group's number.
  if (pid_ > 0 && !childEnded_) KillGroup(pid_);
}

void ProgramAnswer::ReadAvailable() {
  char buffer[4096];
  while (!outputEnded_) {
    const ssize_t count = read(output_.Get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EAGAIN) break;
    if (count <= 0) {
      outputEnded_ = true;
      notifier_->setEnabled(false);
      break;
    }
    result_.output.append(buffer, static_cast<std::size_t>(count));
  }
  // A child that ended has written all it will; what it started may hold
  // the pipe open for longer, and is not waited for.
  if (childEnded_) Finish();
}

void ProgramAnswer::Finish() {
  if (!done_) return;
  limit_.stop();
  if (notifier_) notifier_->setEnabled(false);
  std::exchange(done_, nullptr)(result_);
  deleteLater();
}

}  // namespace platform
