// A program's error output passed on to ours as it comes, with its last
// part kept, so that what went wrong can be read after the program ends.
//
//   ErrorTap tap(STDERR_FILENO);
//   ... hand tap.WriteEnd() to the child as its standard error, then
//   tap.CloseWriteEnd() in the parent ...
//   const std::string said = tap.Finish();  // after the child has ended
#pragma once

#include <string>
#include <thread>

namespace cmdproc {

class ErrorTap {
 public:
  // Passes everything read to `destination`. Without a pipe (no
  // descriptors left) WriteEnd() is -1 and Finish() returns "".
  explicit ErrorTap(int destination);
  ~ErrorTap();
  ErrorTap(const ErrorTap&) = delete;
  ErrorTap& operator=(const ErrorTap&) = delete;

  // The end to give the child; close-on-exec, so only a dup2 reaches it.
  [[nodiscard]] int WriteEnd() const noexcept { return writeEnd_; }
  // Closes our copy of the write end once the child has its own.
  void CloseWriteEnd() noexcept;
  // Waits until every writer has closed the pipe and returns the last
  // KeptBytes bytes it carried.
  [[nodiscard]] std::string Finish();

  static constexpr std::size_t KeptBytes = 16384;

 private:
  void PassOn(int destination);

  int readEnd_ = -1;
  int writeEnd_ = -1;
  std::string kept_;
  std::thread reader_;
};

}  // namespace cmdproc
