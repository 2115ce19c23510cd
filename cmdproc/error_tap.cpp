#include "cmdproc/error_tap.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace cmdproc {

ErrorTap::ErrorTap(int destination) {
  if (!pipe_.readEnd || !stop_.readEnd) {
    pipe_.writeEnd.Reset();
    return;
  }
  // The thread is born with the signal mask of the one making it.
  sigset_t all;
  sigset_t ours;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &ours);
  reader_ = std::thread([this, destination] { PassOn(destination); });
  pthread_sigmask(SIG_SETMASK, &ours, nullptr);
}

ErrorTap::~ErrorTap() {
  CloseWriteEnd();
  StopReading();
}

std::string ErrorTap::Finish(std::chrono::milliseconds linger) {
  CloseWriteEnd();
  // Without a reader nobody will say the writers are gone.
  if (!reader_.joinable()) return kept_;
  {
    std::unique_lock lock(mutex_);
    closed_.wait_for(lock, linger, [this] { return writersGone_; });
  }
  StopReading();
  return kept_;
}

void ErrorTap::StopReading() noexcept {
  if (!reader_.joinable()) return;
  stop_.writeEnd.Reset();
  reader_.join();
}

void ErrorTap::PassOn(int destination) {
  char buffer[4096];
  pollfd watched[] = {{pipe_.readEnd.Get(), POLLIN, 0}, {stop_.readEnd.Get(), POLLIN, 0}};
  while (true) {
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;  // nothing more can be read: nobody is kept waiting for it
    }
    if (watched[0].revents != 0) {
      const ssize_t count = read(pipe_.readEnd.Get(), buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break;
      const auto size = static_cast<std::size_t>(count);
      // Where nobody can read it, it is still kept.
      platform::WriteAll(destination, std::string_view(buffer, size));
      kept_.append(buffer, size);
      if (kept_.size() > KeptBytes) kept_.erase(0, kept_.size() - KeptBytes);
    }
    if (watched[1].revents != 0) return;
  }
  const std::lock_guard lock(mutex_);
  writersGone_ = true;
  closed_.notify_one();
}

}  // namespace cmdproc
