// The copy moves pages from the pipe into the file with splice(), so the
// bytes never pass through this process; read() and write() take over for
// the first bytes (the observer reads the image header from them) and for
// targets that splice() cannot write (files opened to append, terminals).
#include "cmdproc/output_pump.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <vector>

namespace cmdproc {
namespace {

constexpr std::size_t CopySize = std::size_t{1} << 20;
constexpr int ProgressIntervalMs = 250;

// errno of the failed write, 0 when all `size` bytes went out.
int WriteAll(int to, const char* data, std::size_t size, std::uint64_t& written) noexcept {
  while (size > 0) {
    const ssize_t count = write(to, data, size);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += count;
    size -= static_cast<std::size_t>(count);
    written += static_cast<std::uint64_t>(count);
  }
  return 0;
}

class Copy {
 public:
  Copy(int from, int to, OutputObserver* observer) : from_(from), to_(to), observer_(observer) {
    headTold_ = observer == nullptr;
  }

  // Copies until the end of `from` or the first failure.
  PumpResult Run() {
    PumpResult result;
    while (true) {
      if (observer_ != nullptr && !WaitForData(result.error)) {
        if (result.error != 0) break;
        observer_->OnProgress(result.written);
        continue;
      }
      const bool done = spliceWorks_ && headTold_ ? SpliceSome(result) : CopySome(result);
      if (done) break;
      if (observer_ != nullptr) observer_->OnProgress(result.written);
    }
    if (!headTold_) observer_->OnHead(head_);
    return result;
  }

 private:
  // True when `from_` has data or has ended; false after a quiet interval
  // (error 0) or a failed poll (error set).
  bool WaitForData(int& error) const noexcept {
    pollfd watched{from_, POLLIN, 0};
    const int ready = poll(&watched, 1, ProgressIntervalMs);
    if (ready < 0 && errno != EINTR) error = errno;
    return ready > 0;
  }

  // One splice; true when the copy is over (the end, or a failure).
  bool SpliceSome(PumpResult& result) noexcept {
    const unsigned flags = SPLICE_F_MOVE | (observer_ != nullptr ? SPLICE_F_NONBLOCK : 0u);
    const ssize_t moved = splice(from_, nullptr, to_, nullptr, CopySize, flags);
    if (moved > 0) {
      result.written += static_cast<std::uint64_t>(moved);
      return false;
    }
    if (moved == 0) return true;
    if (errno == EINTR || errno == EAGAIN) return false;
    if (errno == EINVAL) {
      spliceWorks_ = false;  // nothing was taken from the pipe: copy it instead
      return false;
    }
    result.error = errno;
    return true;
  }

  // One read and its write; true when the copy is over.
  bool CopySome(PumpResult& result) {
    if (buffer_.empty()) buffer_.resize(CopySize);
    const ssize_t count = read(from_, buffer_.data(), buffer_.size());
    if (count < 0) {
      if (errno == EINTR || errno == EAGAIN) return false;
      result.error = errno;
      return true;
    }
    if (count == 0) return true;
    const auto size = static_cast<std::size_t>(count);
    if (!headTold_) CollectHead(size);
    result.error = WriteAll(to_, buffer_.data(), size, result.written);
    return result.error != 0;
  }

  void CollectHead(std::size_t size) {
    head_.append(buffer_.data(), std::min(size, OutputObserver::HeadSize - head_.size()));
    if (head_.size() < OutputObserver::HeadSize) return;
    observer_->OnHead(head_);
    headTold_ = true;
  }

  int from_;
  int to_;
  OutputObserver* observer_;
  bool headTold_ = true;
  bool spliceWorks_ = true;
  std::string head_;
  std::vector<char> buffer_;
};

}  // namespace

PumpResult Pump(UniqueFd from, UniqueFd to, OutputObserver* observer) {
  PumpResult result = Copy(from.Get(), to.Get(), observer).Run();
  from.Reset();
  // A file system that writes late (NFS, a full quota) tells the failure
  // only when the file is closed.
  if (close(to.Release()) != 0 && errno != EINTR && result.error == 0) result.error = errno;
  return result;
}

void TakeWriteFailuresAsErrors() noexcept {
  for (const int signal : WriteFailureSignals) std::signal(signal, SIG_IGN);
}

}  // namespace cmdproc
