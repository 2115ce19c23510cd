// A real short write: files may grow to `limit` bytes only while the guard
// lives. A write across the limit is cut short and the next one fails with
// EFBIG, instead of the process being killed by SIGXFSZ.
//
//   const testsupport::FileSizeLimit limit(1000);
//   ASSERT_TRUE(limit.Active());
//   ... a 1301-byte write now ends after 1000 bytes ...
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace testsupport {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
    if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
    const rlimit limited{limit, saved_.rlim_max};
    active_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    if (active_) setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  [[nodiscard]] bool Active() const { return active_; }

 private:
  void (*previousHandler_)(int);
  rlimit saved_{};
  bool active_ = false;
};

}  // namespace testsupport
