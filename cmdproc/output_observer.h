// Watching the file a redirected program writes, so that the session can
// show its progress, sum it up at its end, and refuse a file that is not
// whole though the program says it succeeded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cmdproc {

class OutputObserver {
 public:
  virtual ~OutputObserver() = default;
  // Before the program starts; `target` is the redirection's name as the
  // script wrote it.
  virtual void OnStart(std::string_view target) = 0;
  // About four times a second while the program runs: the file `file` (open
  // for writing; read it with pread) holds `size` bytes.
  virtual void OnProgress(int file, std::uint64_t size) = 0;
  // Once, when the program has ended. When it `succeeded`, returns why the
  // file is not a whole image, or nothing when it is (or is no image).
  [[nodiscard]] virtual std::optional<std::string> OnEnd(int file, std::uint64_t size, bool succeeded) = 0;
};

}  // namespace cmdproc
