// A file descriptor that closes itself: files, folders and pipes opened on
// paths that return early, none of which may stay open into a later
// program.
//
//   UniqueFd file(open(path, O_RDONLY | O_CLOEXEC));
//   if (!file) return;   // -1: nothing to close
//
// Contract: owns one descriptor or none (-1); closes it on destruction or
// Reset(); Release() hands it over without closing.
#pragma once

#include <unistd.h>

#include <utility>

namespace platform {

class UniqueFd {
 public:
  UniqueFd() noexcept = default;
  explicit UniqueFd(int descriptor) noexcept : descriptor_(descriptor) {}
  UniqueFd(UniqueFd&& other) noexcept : descriptor_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  [[nodiscard]] int Get() const noexcept { return descriptor_; }
  explicit operator bool() const noexcept { return descriptor_ >= 0; }
  [[nodiscard]] int Release() noexcept { return std::exchange(descriptor_, -1); }
  void Reset(int descriptor = -1) noexcept {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = descriptor;
  }

 private:
  int descriptor_ = -1;
};

}  // namespace platform
