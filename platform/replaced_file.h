// A file that takes its name only once its content is whole: the image a
// ">" redirection writes, the settings record, the scan script.
//
//   ReplacedFile file = ReplacedFile::Open("/home/ann/scans/page.pnm", OtherEntries::LinkReplaced);
//   if (!file.Ready()) Fail(file.Failure());
//   ... the program writes into file.Descriptor() ...
//   if (!whole) file.Discard();
//   const ReplacedFile::Committed done = file.Commit();   // done.failure, or done.notes to tell
//
// Contract: until Commit, the name keeps what it held (a file, a link, or
// nothing) byte for byte; the content goes into a new file, hidden beside
// the name and locked while its writer lives (hidden_file.h), and Open
// first removes the hidden files of the same name that dead writers left.
// Nothing but a regular file is ever opened for writing at the name: Open
// only looks at a FIFO, socket or device there, without opening it.
// Open settles how the content will take the name, and every refusal that
// implies, before anything is written, so that no finished content is
// refused at the end for a reason known at the start:
//  - renamed over it, the usual way: the new file gets the old one's
//    owner where the writer may give it away, and its group and mode; a
//    group or mode the file system refuses is a note, never a failure;
//  - written into the old file in place (in_place_write.h), which keeps
//    its owner, group, mode and other names: for another user's file
//    (whose rename a sticky folder would refuse anyway), a file with more
//    than one name, a followed link, and a file in a folder that may not
//    be written. Only while the name still holds that very file: one
//    renamed away or removed meanwhile is not written, and the content
//    takes the name as a new file where the name is free;
//  - neither (a file that may not be written, another user's link in a
//    sticky folder, a FIFO, socket or device where a file is wanted): Open
//    fails and says why.
// Commit flushes the content, makes sure the hidden name still holds this
// very file, renames it (or writes it in place) and flushes the folder; a
// folder that cannot be flushed is a note, as the content has the name.
// After a failure the name keeps its old content; the new content is
// removed, unless it was whole and only the name could not take it (a
// full disk at an in-place write, a name taken by another file): then it
// is kept beside the name, or in the temporary folder, and `keptAs` and
// the failure say where. Discard and the destructor remove the new file,
// never another one.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace platform {

// What happens to an entry at the name that is no regular file.
enum class OtherEntries {
  Replaced,      // a link, a FIFO or a device is replaced by the new file (the scan script)
  LinkReplaced,  // a link is replaced; a FIFO, socket or device fails at Open (an image)
  LinkFollowed,  // a link is written through in place; a FIFO, socket or device fails at Open (the settings record)
};

class ReplacedFile {
 public:
  [[nodiscard]] static ReplacedFile Open(const std::string& hostPath, OtherEntries others);

  ReplacedFile(ReplacedFile&&) noexcept = default;
  ReplacedFile& operator=(ReplacedFile&&) = delete;
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;
  ~ReplacedFile() { Discard(); }

  [[nodiscard]] bool Ready() const noexcept { return static_cast<bool>(file_); }
  // Why the file could not be opened: the system's error number, and the
  // text that says it.
  [[nodiscard]] int Error() const noexcept { return error_; }
  [[nodiscard]] const std::string& Failure() const noexcept { return failure_; }
  // Where the content goes; open for reading too.
  [[nodiscard]] int Descriptor() const noexcept { return file_.Get(); }
  // The old file, open for reading, or -1 when the name held none.
  [[nodiscard]] int OldContent() const noexcept { return old_.Get(); }
  // Whether the name held anything before this file was opened.
  [[nodiscard]] bool HadOldFile() const noexcept { return hadOldFile_; }

  // Starts writing what has been written so far to disk, so that Commit
  // has less to wait for.
  void StartFlush(std::uint64_t size) noexcept;

  struct Committed {
    int error = 0;                   // 0: the name holds the new content; else the errno of the step that failed
    std::string failure;             // why not, as the user is told
    std::vector<std::string> notes;  // what is less than it should be, each "its group could not be kept: ..."
    std::string where;               // where the file is now, when its folder was moved while it was written
    std::string keptAs;              // after a failure: where the whole new content was kept instead, if it was
    bool nameChanged = false;        // after a failure: the name no longer holds what it held (moved away, removed)
  };
  [[nodiscard]] Committed Commit();
  void Discard() noexcept;

 private:
  ReplacedFile() = default;

  void Fail(int error);
  void Fail(int error, std::string failure);
  // Opens the file at the name for the in-place write or its tail.
  bool OpenOld(int flags);
  // True while the name holds the file opened for the in-place write.
  [[nodiscard]] bool NameHoldsOld() const noexcept;
  void CommitInPlace(Committed& done);
  // The in-place file left its name: the content takes the name instead,
  // where the name is free.
  void TakeFreedName(Committed& done, const std::string& why);
  // Keeps the whole content under a free name beside the name, or in the
  // temporary folder, and fails the commit with `why` and where it is.
  void KeepBeside(Committed& done, int error, const std::string& why);
  // Makes the file that takes the content, and settles how it takes the name.
  void MakeNewFile();
  void KeepOwnerGroupAndMode(const struct stat& old);
  void FailCommit(Committed& done, int error, std::string failure);

  UniqueFd folder_;
  UniqueFd file_;
  UniqueFd old_;
  std::string name_;         // the target's name in its folder
  std::string hiddenName_;   // the new file's name there, until it is renamed or removed; empty for an unnamed one
  std::string folderPath_;   // where the folder was at Open
  std::vector<std::string> notes_;
  bool inPlace_ = false;
  bool followed_ = false;       // the name is a link, written through
  bool folderReadable_ = true;  // a folder opened only to find names in cannot be flushed
  bool hadOldFile_ = false;
  std::uint64_t flushStarted_ = 0;
  int error_ = 0;
  std::string failure_;
};

}  // namespace platform
