// How a session that began came to its end, as its backend saw it: the
// script's status and the session's own words on it, or that it ended
// before its script had run; and what the output file's name holds now,
// against what stood there before the session began. Its starter words it.
//
//   const FileMark before = MarkOf(request.outputFile);   // as the session begins
//   ... tell(request, {0, words, OutputAgainst(request.outputFile, before), false, std::nullopt, {}});
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/session/session.h"

namespace platform {

// What stood under a file's name, to tell afterwards whether the old file
// is still there untouched.
struct FileMark {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool operator==(const FileMark& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

// The mark of the file under an OS/2-style name; no file for an empty name.
[[nodiscard]] FileMark MarkOf(const std::string& os2Name);

// What a name holds now against its mark from before.
enum class OutputNow { NoFile, Untouched, Changed };
[[nodiscard]] OutputNow OutputAgainst(const std::string& os2Name, const FileMark& before);

struct SessionEnd {
  // The status its script ran to; none when the session ended before its
  // script had run (its window closed, its program killed).
  std::optional<int> scriptStatus;
  std::string outcome;  // the session's own words on how its script went; may be empty
  OutputNow output = OutputNow::NoFile;
  // A session without a window: how its program ended (a wait status; none
  // when that could not be learnt) and the last lines of its output. A
  // session in a terminal that ended early had its window closed.
  bool windowless = false;
  std::optional<int> programEnd;
  std::string lastLines;
};

// Told once of each session that began and ended, when the backend is done
// with it.
using SessionEndTeller = std::function<void(const SessionRequest& request, const SessionEnd& end)>;

// A session that no terminal began: each terminal tried, in order, and why
// it was given up; and why the trying ended before the last terminal, when
// it did.
struct TerminalTried {
  std::string terminal;   // a host path
  std::string why;        // e.g. "ended with exit status 1 before the session began"
  std::string lastWords;  // the last lines the terminal wrote itself; may be empty
  bool operator==(const TerminalTried&) const = default;
};
struct SessionNotBegun {
  std::vector<TerminalTried> tried;
  std::string othersNotTried;  // empty when every terminal was tried
};

// Told once of each session that no terminal began.
using SessionNotBegunTeller = std::function<void(const SessionRequest& request, const SessionNotBegun& notBegun)>;

}  // namespace platform
