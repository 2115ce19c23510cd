#include "cmdproc/error_tap.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/process.h"

namespace cmdproc {

ErrorTap::ErrorTap(int destination) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  readEnd_ = ends[0];
  writeEnd_ = ends[1];
  reader_ = std::thread([this, destination] { PassOn(destination); });
}

ErrorTap::~ErrorTap() {
  CloseWriteEnd();
  if (reader_.joinable()) reader_.join();
  if (readEnd_ >= 0) close(readEnd_);
}

void ErrorTap::CloseWriteEnd() noexcept {
  if (writeEnd_ >= 0) close(writeEnd_);
  writeEnd_ = -1;
}

std::string ErrorTap::Finish() {
  CloseWriteEnd();
  if (reader_.joinable()) reader_.join();
  return kept_;
}

void ErrorTap::PassOn(int destination) {
  char buffer[4096];
  while (true) {
    const ssize_t count = read(readEnd_, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    const auto size = static_cast<std::size_t>(count);
    // Where nobody can read it, it is still kept.
    platform::WriteAll(destination, std::string_view(buffer, size));
    kept_.append(buffer, size);
    if (kept_.size() > KeptBytes) kept_.erase(0, kept_.size() - KeptBytes);
  }
}

}  // namespace cmdproc
