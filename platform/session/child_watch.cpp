#include "platform/session/child_watch.h"

#include <QSocketNotifier>
#include <QTimer>
#include <unistd.h>
#include <utility>

namespace platform {

ChildWatch::ChildWatch(SpawnedChild child, std::function<void(std::optional<int>)> ended, QObject* parent)
    : QObject(parent), pid_(child.pid), descriptor_(std::move(child.pidDescriptor)), ended_(std::move(ended)) {
  if (descriptor_) {
    auto* notifier = new QSocketNotifier(descriptor_.Get(), QSocketNotifier::Read, this);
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

void ChildWatch::Terminate(int signal) const {
  if (running_) kill(-pid_, signal);
}

bool ChildWatch::Reap() {
  // An error box shown on the end runs a nested event loop, which can
  // bring the same wake-up again: the pid must not be waited for twice.
  if (!running_) return true;
  const ChildCheck check = ReapIfEnded(pid_);
  if (check.state == ChildCheck::State::Running) return false;
  running_ = false;
  // A lost end is told as no status at all, never as a success.
  const std::optional<int> status =
      check.state == ChildCheck::State::Ended ? std::optional<int>(check.waitStatus) : std::nullopt;
  if (ended_) std::exchange(ended_, nullptr)(status);
  deleteLater();
  return true;
}

}  // namespace platform
