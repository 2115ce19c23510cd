// What the user is told when a session ends: the box for one that ended
// before its script had run, and the notification for one that ran it.
// Both name the output file and what is under its name now, against what
// stood there before the session began.
//
//   const FileMark before = MarkOf(request.outputFile);   // as the session begins
//   ... ShowError(UnfinishedText(request, "its window was closed", before));
//   ... Notify(EndNotification(request, 1, "scanimage was cancelled from the keyboard", before));
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/notifications.h"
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

// The box for a session that ended before its script had run: the output
// file, that the scan did not complete and why, and what the name holds now
// ("File: C:\scans\page.pnm - scan did not complete, its window was
// closed. Old file kept as it was").
[[nodiscard]] std::string UnfinishedText(const SessionRequest& request, const std::string& why,
                                         const FileMark& before);

// The notification for a session whose script ran with `status`: on
// success the session's own words on the result (its image's end line),
// else the output file; on failure its words on why, and the output file
// with what its name holds now.
[[nodiscard]] Notification EndNotification(const SessionRequest& request, int status, std::string_view outcome,
                                           const FileMark& before);

}  // namespace platform
