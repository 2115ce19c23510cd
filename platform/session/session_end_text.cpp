/*
 * Words for a session's end, built from its request and a FileMark taken before it began. MarkOf
 * records what lstat finds under an OS/2 name (device, inode, size, modification time), and
 * NameNowText takes a fresh mark and compares it with the earlier one. UnfinishedText and
 * EndNotification both append NameNowText's words whenever the request names an output file.
 */
#include "platform/session/session_end_text.h"

#include <optional>
#include <sys/stat.h>

#include "platform/os2_names.h"

namespace platform {
namespace {

// What the output file's name holds now, in the words boxes and
// notifications share.
std::string NameNowText(const std::string& os2Name, const FileMark& before) {
  const FileMark now = MarkOf(os2Name);
  if (!now.exists) return "No file saved";
  // Equal only when device, inode, size and modification time all match, so a rewrite of the same
  // size is still told apart by its modification time.
  if (now == before) return "Old file kept as it was";
  return "File under that name may be incomplete";
}

}  // namespace

FileMark MarkOf(const std::string& os2Name) {
  const std::optional<std::string> host = os2Name.empty() ? std::nullopt : HostPath(os2Name);
  struct stat status {};
  // lstat marks a link itself, not its target.
  if (!host || lstat(host->c_str(), &status) != 0) return {};
  return {true, status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

std::string UnfinishedText(const SessionRequest& request, const std::string& why, const FileMark& before) {
  if (request.outputFile.empty())
    return request.program + request.argumentText + " - script did not complete, " + why;
  return "File: " + request.outputFile + " - scan did not complete, " + why + ". " +
         NameNowText(request.outputFile, before);
}

Notification EndNotification(const SessionRequest& request, int status, std::string_view outcome,
                             const FileMark& before) {
  if (status == 0) return {"Scan done", outcome.empty() ? request.outputFile : std::string(outcome)};
  std::string body = outcome.empty() ? request.program + " ended with status " + std::to_string(status)
                                     : std::string(outcome);
  if (!request.outputFile.empty())
    body += "\nFile: " + request.outputFile + " - " + NameNowText(request.outputFile, before);
  return {"Scan failed", body};
}

}  // namespace platform
