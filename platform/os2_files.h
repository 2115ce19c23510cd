// File services in OS/2-style names (see os2_names.h).
//
// Every operation maps the name through the drive table first; a name on a
// drive that is not ready fails cleanly like any other missing file.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/unique_fd.h"

namespace platform {

// True when any directory entry matches `pattern`: a file of any kind and
// permission, hidden ones included, or a directory. Only "*" and "?" in the
// last part are wildcards; "[" and "]" are plain characters.
[[nodiscard]] bool FileExists(std::string_view pattern);

// True when both names lead to one file: through links and "..", and
// through a file system that ignores the case of names, a memory card's
// too. A name that does not exist yet is compared as the text it resolves
// to, so that a file still to be made is known by its name.
[[nodiscard]] bool SameFile(std::string_view os2A, std::string_view os2B);

// An open file handle, closed when it goes out of scope. Opened files are
// shared: other programs may read and write them meanwhile.
class File {
 public:
  // An existing regular file, for reading only; never creates one. Anything
  // else of that name (a directory, a FIFO, a device) fails at once.
  [[nodiscard]] static std::optional<File> OpenExisting(std::string_view name);

  // Reads up to buffer.size() bytes from the current position; the count
  // read, or nothing when the read failed.
  [[nodiscard]] std::optional<std::size_t> Read(std::span<std::byte> buffer);
  void Close() noexcept { descriptor_.Reset(); }

 private:
  explicit File(UniqueFd descriptor) noexcept : descriptor_(std::move(descriptor)) {}
  UniqueFd descriptor_;
};

// How WriteFileStart ended: nothing failed, or the step that did, with the
// system's error number.
struct FileStartWrite {
  enum class Failed { Nothing, Open, Write };
  Failed failed = Failed::Nothing;
  int error = 0;
};

// Puts `bytes` at the start of the file `name`, which is created when
// missing; a longer file keeps its other bytes and its length. The file is
// replaced whole (replaced_file.h): a new file beside it takes the bytes
// and the old tail, the old file's group and mode, is flushed to disk and
// renamed over the name, and the folder is flushed. A link to a regular
// file is written through in place, on purpose, and so is a file with
// other names or of another owner, so that those who share it keep it: the
// whole content is written over the old and put back as it was when the
// write falls short. Anything else at the name fails at Open. After a
// failure the old file is as it was and no new file is left. A group or
// mode the file system will not give, or a folder that cannot be flushed
// after the rename, fails nothing: the record is saved.
[[nodiscard]] FileStartWrite WriteFileStart(std::string_view name, std::span<const std::byte> bytes);

// Writes each line followed by CR LF into a new file beside `name`, then
// renames it over `name` (replaced_file.h): whatever had that name (a
// link, a FIFO) is replaced, never followed, and a reader never sees half a
// text. Another user's file, or one with other names, is written in place
// instead. 0 only when the whole text reached the file and it has the
// name; otherwise the errno of what failed (ENOENT for a name with no host
// path), and the old entry is left as it was.
[[nodiscard]] int WriteTextFile(std::string_view name, const std::vector<std::string>& lines);

// Writes `text` as it stands into the host path's file, as WriteTextFile
// does: the whole text under the name, or the old entry left as it was.
[[nodiscard]] int WriteWholeFile(const std::string& hostPath, std::string_view text);

}  // namespace platform
