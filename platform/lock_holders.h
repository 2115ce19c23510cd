// Who holds a lock on a file, from what the kernel tells in /proc: the
// table of locks (/proc/locks) names the process that took each, that
// process's status (/proc/PID/status) its rights on files. Pure: the
// callers read the texts, which are taken as untrusted.
//
//   for (const long pid : FlockTakers(locksText, {0xfe, 0, 10953043})) ...
//   const std::optional<ProcessRights> rights = ParseProcessStatus(statusText);
//   if (rights && !CouldWriteFolder(*rights, access)) ...its lock keeps nobody from the folder...
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A file as /proc/locks names it: the device's major and minor number and
// the inode.
struct FileIdentity {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned long long inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A flock that is held (not waited for), as one line of /proc/locks tells
// it: "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10953043 0 EOF". The pid is the
// process that took it; 0 or less where that is not known.
struct HeldFlock {
  long pid = 0;
  FileIdentity file;
  bool operator==(const HeldFlock&) const = default;
};

// Nothing for any other line: a waiter ("->"), a POSIX lock, a lease, or
// text that is not such a line.
[[nodiscard]] std::optional<HeldFlock> ParseFlockLine(std::string_view line);

// The processes that took a flock on `file` that is still held, in the
// table's order, from the whole text of /proc/locks.
[[nodiscard]] std::vector<long> FlockTakers(std::string_view locks, const FileIdentity& file);

// A process's rights on files, as its status tells them.
struct ProcessRights {
  std::string name;  // the program's name, as the kernel escapes it
  unsigned uid = 0;  // the file-system ids, which file access is checked with
  unsigned gid = 0;
  std::vector<unsigned> groups;       // supplementary groups
  bool overridesPermissions = false;  // CAP_DAC_OVERRIDE among its effective capabilities
  bool operator==(const ProcessRights&) const = default;
};

// Nothing when a line it needs (Name, Uid, Gid, Groups, CapEff) is missing
// or malformed.
[[nodiscard]] std::optional<ProcessRights> ParseProcessStatus(std::string_view status);

// A folder's permission bits, owner and group; with an access control list
// the group bits are its mask, and a named entry may give anyone what the
// mask allows.
struct FolderAccess {
  unsigned mode = 0;
  unsigned uid = 0;
  unsigned gid = 0;
  bool hasAcl = false;
};

// Whether the process may make and replace files in the folder (write and
// search on it). With an access control list, which is not read, anyone
// but the owner is taken to have what the mask or the others' bits allow.
[[nodiscard]] bool CouldWriteFolder(const ProcessRights& process, const FolderAccess& folder);

// The holder of a lock as a user is told of it; what is empty is unknown.
struct LockHolder {
  long pid = 0;
  std::string program;
  std::optional<unsigned> uid;  // the user it runs for, named only when told
  bool operator==(const LockHolder&) const = default;
};

// "held by flock, process 1234, user nobody", `user` naming holder.uid,
// leaving out what is unknown ("held by process 1234"). Program and user
// names are shown in printable ASCII only, each other byte as "?", at most
// 32 characters each.
[[nodiscard]] std::string DescribeHolder(const LockHolder& holder, std::string_view user);

}  // namespace platform
