// What the user is told when a scan's session ends: the notification for
// one whose script ran, and the error box for one that ended before its
// script had run, or whose program without a window ended in failure.
// Both name the output file and what is under its name now. And the error
// box for a session no terminal began, naming each terminal tried.
//
//   const ScanEndText told = ScanEndWords(request, end);
//   // told.box: "File: C:\scans\page.pnm - scan did not complete, its window was closed. Old file kept as it was"
#pragma once

#include <optional>
#include <string>

#include "platform/notifications.h"
#include "platform/session/session.h"
#include "platform/session/session_end.h"

namespace morvid {

struct ScanEndText {
  std::optional<platform::Notification> notification;
  std::optional<std::string> box;  // an error box, shown after the notification
};

[[nodiscard]] ScanEndText ScanEndWords(const platform::SessionRequest& request, const platform::SessionEnd& end);

// Shows what ScanEndWords gives: the teller the window's sessions are given.
void TellScanEnd(const platform::SessionRequest& request, const platform::SessionEnd& end);

// "cmd.exe could not be started in a terminal window. Tried:" and a line for
// each terminal, its last words indented under it.
[[nodiscard]] std::string NotBegunWords(const platform::SessionRequest& request,
                                        const platform::SessionNotBegun& notBegun);

// Shows what NotBegunWords gives in an error box.
void TellScanNotBegun(const platform::SessionRequest& request, const platform::SessionNotBegun& notBegun);

}  // namespace morvid
