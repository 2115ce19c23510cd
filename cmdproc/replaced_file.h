// The file a ">" redirection writes: a new file beside the target that
// takes the target's name only once the program's output is known whole.
//
//   ReplacedFile file = ReplacedFile::Open("/home/ann/scans/page.pnm");
//   if (!file.Ready()) Fail(file.Failure());
//   ... the program writes into file.Descriptor() ...
//   ok ? file.Commit() : file.Discard();
//
// Contract: until Commit, the name keeps what it held (a file, a link, or
// nothing) byte for byte. The new file is created exclusively in the
// target's folder, so no link can redirect it; Commit flushes it to disk,
// gives it the old file's permissions when there was one, and renames it
// over the name, so that a link there is replaced, never written through.
// Discard and the destructor remove the new file. A target that exists and
// is no regular file or link (a device, a FIFO) is opened and written in
// place, as it has no bytes to keep.
#pragma once

#include "cmdproc/unique_fd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace cmdproc {

class ReplacedFile {
 public:
  [[nodiscard]] static ReplacedFile Open(const std::string& hostPath);

  ReplacedFile(ReplacedFile&&) noexcept = default;
  ReplacedFile& operator=(ReplacedFile&&) = delete;
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;
  ~ReplacedFile() { Discard(); }

  [[nodiscard]] bool Ready() const noexcept { return static_cast<bool>(file_); }
  // Why the file could not be opened, as strerror tells it.
  [[nodiscard]] const std::string& Failure() const noexcept { return failure_; }
  // Where the program's output goes; open for reading too, where it can be.
  [[nodiscard]] int Descriptor() const noexcept { return file_.Get(); }
  // False for a device or FIFO written in place.
  [[nodiscard]] bool Replaces() const noexcept { return !newName_.empty(); }
  // Whether the name held anything before this file was opened.
  [[nodiscard]] bool HadOldFile() const noexcept { return hadOldFile_; }

  // Starts writing what has been written so far to disk, so that Commit
  // has less to wait for.
  void StartFlush(std::uint64_t size) noexcept;
  // Flushes and renames; the errno of the step that failed, 0 on success.
  // After a failure the name keeps its old content and the new file is gone.
  [[nodiscard]] int Commit() noexcept;
  void Discard() noexcept;

 private:
  ReplacedFile() = default;

  UniqueFd folder_;
  UniqueFd file_;
  std::string name_;     // the target's name in its folder
  std::string newName_;  // the new file's name there, until it is renamed or removed
  std::optional<mode_t> oldMode_;
  bool hadOldFile_ = false;
  std::uint64_t flushStarted_ = 0;
  std::string failure_;
};

}  // namespace cmdproc
