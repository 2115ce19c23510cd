// A program's error output passed on to ours as it comes, with its last
// part kept, so that what went wrong can be read after the program ends.
//
//   ErrorTap tap(STDERR_FILENO);
//   ... hand tap.WriteEnd() to the child as its standard error, then
//   tap.CloseWriteEnd() in the parent ...
//   const std::string said = tap.Finish(ErrorTap::Linger);  // after the child has ended
#pragma once

#include "platform/process.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace cmdproc {

class ErrorTap {
 public:
  // Passes everything read to `destination`. Without a pipe (no
  // descriptors left) WriteEnd() is -1 and Finish() returns "". The
  // reader takes no signals: they wake the thread waiting for the program.
  explicit ErrorTap(int destination);
  ~ErrorTap();
  ErrorTap(const ErrorTap&) = delete;
  ErrorTap& operator=(const ErrorTap&) = delete;

  // The end to give the child; close-on-exec, so only a dup2 reaches it.
  [[nodiscard]] int WriteEnd() const noexcept { return pipe_.writeEnd.Get(); }
  // Closes our copy of the write end once the child has its own.
  void CloseWriteEnd() noexcept { pipe_.writeEnd.Reset(); }
  // Once the program has ended: waits until every writer has closed the
  // pipe, or `linger` has passed (a process the program left still holds
  // it), and returns the last KeptBytes bytes read.
  [[nodiscard]] std::string Finish(std::chrono::milliseconds linger);

  static constexpr std::size_t KeptBytes = 16384;
  // Enough for the last lines of a program that has ended to be read.
  static constexpr std::chrono::milliseconds Linger{500};

 private:
  void PassOn(int destination);
  // Wakes the reader to end, and waits for it.
  void StopReading() noexcept;

  platform::Pipe pipe_ = platform::OpenPipe();
  platform::Pipe stop_ = platform::OpenPipe();
  std::mutex mutex_;
  std::condition_variable closed_;
  bool writersGone_ = false;
  std::string kept_;
  std::thread reader_;
};

}  // namespace cmdproc
