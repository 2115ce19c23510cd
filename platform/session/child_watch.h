// A child of ours watched from the event loop: reaped as soon as its
// process descriptor says it ended (or, without process descriptors, when
// asked now and then), its wait status then handed on; nothing when its
// end was lost to a failed wait (platform::ReapIfEnded), which no caller
// may take for a success.
//
//   new ChildWatch(SpawnChild(start), [](std::optional<int> status) { ... }, parent);
//
// The watch removes itself once the child is reaped.
#pragma once

#include <QObject>
#include <csignal>
#include <functional>
#include <optional>

#include "platform/session/spawned_child.h"
#include "platform/unique_fd.h"

namespace platform {

class ChildWatch : public QObject {
 public:
  ChildWatch(SpawnedChild child, std::function<void(std::optional<int>)> ended, QObject* parent);
  ChildWatch(const ChildWatch&) = delete;
  ChildWatch& operator=(const ChildWatch&) = delete;

  // Nothing is told any more when the child ends; it is still reaped.
  void Forget() { ended_ = nullptr; }
  // Ends the child, if it still runs, and what it started in its process
  // group. A reaped child's pid may be someone else's by now.
  void Terminate(int signal = SIGTERM) const;

 private:
  bool Reap();

  pid_t pid_;
  UniqueFd descriptor_;
  std::function<void(std::optional<int>)> ended_;
  bool running_ = true;
};

}  // namespace platform
