// What the processor tells about each program it runs and waits for, so
// that what is known of particular programs (that scanimage makes images,
// what its statuses mean, which devices it could have used) lives beside
// the generic runner instead of inside it.
//
//   class ScanWatch : public RunObserver { ... };
//   processor.SetRunObserver(&scanWatch);
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cmdproc {

struct ProgramRun {
  std::string_view program;                // the program word as the line wrote it
  std::string_view hostPath;               // the file that runs
  std::string_view target;                 // a ">" redirection's name as written; empty without one
  std::span<const std::string> arguments;  // as the program gets them, its own name first
};

struct RunEnd {
  int status = 0;               // 0, an exit status, or 128 + a signal's number
  std::string_view errorOutput;  // the last of the program's error output, when OnStart asked for it
  int file = -1;                // the ">" target's new file, open for reading; -1 without one
  std::uint64_t size = 0;       // its size
};

struct RunVerdict {
  std::string meaning;              // what the status means, put after the failure in brackets
  std::vector<std::string> advice;  // lines under the failure
  std::string toDo;                 // of those, the one sentence that says what to do; may be empty
  std::optional<std::string> cut;   // why the output is not whole, though the program succeeded
};

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // Before the program starts. True when the observer wants to read the
  // program's error output afterwards (it still reaches ours as it comes).
  virtual bool OnStart(const ProgramRun& run) = 0;
  // About four times a second while a program writing a ">" target runs.
  virtual void OnProgress(int file, std::uint64_t size) = 0;
  // Once the program has ended.
  [[nodiscard]] virtual RunVerdict OnEnd(const RunEnd& end) = 0;
  // After OnEnd, for a program that wrote a ">" target: whether the name
  // now holds what it wrote. Only then may the output be told of as made.
  // `movedTo` is where it is, as an OS/2 name, when its folder was moved
  // while it was written; else empty.
  virtual void OnKept(bool kept, const std::string& movedTo) = 0;
};

}  // namespace cmdproc
