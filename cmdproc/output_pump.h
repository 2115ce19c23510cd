// Copying a program's redirected output from a pipe into its target file.
//
// The processor, not the program, writes the file: a program that ignores
// its own write errors (scanimage exits 0 on a full disk) cannot hide a cut
// image, because every failed write is seen here, with its reason.
//
//   const PumpResult result = Pump(std::move(pipeRead), std::move(file), nullptr);
//   if (result.error != 0) ...   // strerror(result.error), result.written bytes kept
//
// Contract: reads `from` to its end, or until a write to `to` fails. Both
// descriptors are closed when it returns; closing `from` early makes a
// program that is still writing get EPIPE (SIGPIPE), so it stops instead of
// scanning on for nothing. A failing close of `to` counts as a failed write.
#pragma once

#include "cmdproc/unique_fd.h"

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cmdproc {

// Watches one redirected output while it is copied, so that the session
// can show its progress and a summary at its end. The processor calls
// OnStart and OnEnd around the copy; Pump calls OnHead and OnProgress.
class OutputObserver {
 public:
  // At most this many first bytes are handed to OnHead: enough for any
  // image header.
  static constexpr std::size_t HeadSize = 4096;

  virtual ~OutputObserver() = default;
  // Before anything is copied; `target` is the redirection's name as the
  // script wrote it.
  virtual void OnStart(std::string_view target) = 0;
  // Once: the first HeadSize bytes, or all of them when the output is
  // shorter (then possibly empty).
  virtual void OnHead(std::string_view head) = 0;
  // The bytes written so far: after each piece, and about four times a
  // second while none come.
  virtual void OnProgress(std::uint64_t written) = 0;
  // Once, at the end: the bytes written and the errno of the failed write
  // (0 when all was written). Returns a failure seen in what was written
  // (an image shorter than its header says), or nothing.
  [[nodiscard]] virtual std::optional<std::string> OnEnd(std::uint64_t written, int error) = 0;
};

struct PumpResult {
  std::uint64_t written = 0;
  int error = 0;  // errno of the failed write or read, 0 when all was copied
};

// Copies `from` into `to`, telling `observer` (when not null) as it goes.
[[nodiscard]] PumpResult Pump(UniqueFd from, UniqueFd to, OutputObserver* observer);

// The signals by which the kernel answers a failed write (a closed pipe, a
// file-size limit). The processor ignores them, so that such a write fails
// with EPIPE or EFBIG and is reported; the programs it starts get their
// default actions back.
inline constexpr int WriteFailureSignals[] = {SIGPIPE, SIGXFSZ};

// Makes failed writes of this process errors instead of signals.
void TakeWriteFailuresAsErrors() noexcept;

}  // namespace cmdproc
