/*
 * Parses the texts of /proc/locks and /proc/PID/status into plain values, and judges from those
 * values whether a lock's taker could write a folder. Every parser splits its text with Words and
 * reads fields with ParseNumber, and refuses any field that does not parse whole. FlockTakers runs
 * ParseFlockLine over each line, and ParseProcessStatus pulls its fields out with StatusValue.
 */
#include "platform/lock_holders.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace platform {
namespace {

// Used as a shift on the parsed CapEff mask: "0000000000000002" parses to 2, whose bit 1 is set,
// so that process overrides permissions.
constexpr unsigned DacOverride = 1;  // the capability's bit in CapEff
// A cut in bytes, made before any byte is replaced, so a 40-byte name shows as its first 32.
constexpr std::size_t ShownNameLimit = 32;

// Splits on runs of spaces and tabs, so blanks at either end or doubled give no empty words: "24
// 27 100 " gives three, blank text none.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (true) {
    at = text.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) return words;
    const std::size_t end = std::min(text.find_first_of(" \t", at), text.size());
    words.push_back(text.substr(at, end - at));
    at = end;
  }
}

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text, int base = 10) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be the number: "28020x" stops early and gives nothing, as does a value out
  // of the type's range.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "fe:00:10953043": major and minor in hexadecimal, the inode in decimal.
std::optional<FileIdentity> ParseFileIdentity(std::string_view text) {
  const std::size_t first = text.find(':');
  const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto major = ParseNumber<unsigned>(text.substr(0, first), 16);
  const auto minor = ParseNumber<unsigned>(text.substr(first + 1, second - first - 1), 16);
  // A third colon lands inside the inode text and fails its parse; "103:0a:42" gives major 259,
  // minor 10, inode 42.
  const auto inode = ParseNumber<unsigned long long>(text.substr(second + 1));
  if (!major || !minor || !inode) return std::nullopt;
  return FileIdentity{*major, *minor, *inode};
}

// The value of the status line "Key:\tvalue" for `key`, if there is one.
std::optional<std::string_view> StatusValue(std::string_view status, std::string_view key) {
  std::size_t at = 0;
  while (at < status.size()) {
    const std::size_t end = std::min(status.find('\n', at), status.size());
    const std::string_view line = status.substr(at, end - at);
    // The colon must follow the key at once, so a longer key that merely begins with it is
    // skipped; the first matching line wins, and only tabs after the colon are dropped.
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == ':') {
      std::string_view value = line.substr(key.size() + 1);
      while (!value.empty() && value.front() == '\t') value.remove_prefix(1);
      return value;
    }
    at = end + 1;
  }
  return std::nullopt;
}

// The file-system id: the last of real, effective, saved and file-system.
std::optional<unsigned> FileSystemId(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  const std::vector<std::string_view> ids = Words(*value);
  // Exactly four ids or nothing: "1000\t0\t0\t0", a set-user-id process, gives the file-system id
  // 0, not the real 1000.
  if (ids.size() != 4) return std::nullopt;
  return ParseNumber<unsigned>(ids[3]);
}

std::string Shown(std::string_view name) {
  std::string shown(name.substr(0, ShownNameLimit));
  for (char& c : shown)
    if (c < 0x20 || c > 0x7e) c = '?';
  return shown;
}

}  // namespace

std::optional<HeldFlock> ParseFlockLine(std::string_view line) {
  const std::vector<std::string_view> words = Words(line);
  if (words.size() < 6 || !words[0].ends_with(':') ||
      !ParseNumber<unsigned long>(words[0].substr(0, words[0].size() - 1)))
    return std::nullopt;
  // A waiter's line has "->" here, which pushes FLOCK one word on, so it is refused along with
  // POSIX, OFDLCK and LEASE lines.
  if (words[1] != "FLOCK") return std::nullopt;
  const auto pid = ParseNumber<long>(words[4]);
  const auto file = ParseFileIdentity(words[5]);
  if (!pid || !file) return std::nullopt;
  return HeldFlock{*pid, *file};
}

std::vector<long> FlockTakers(std::string_view locks, const FileIdentity& file) {
  std::vector<long> takers;
  std::size_t at = 0;
  while (at < locks.size()) {
    const std::size_t end = std::min(locks.find('\n', at), locks.size());
    const std::optional<HeldFlock> held = ParseFlockLine(locks.substr(at, end - at));
    if (held && held->file == file) takers.push_back(held->pid);
    at = end + 1;
  }
  return takers;
}

std::optional<ProcessRights> ParseProcessStatus(std::string_view status) {
  const std::optional<std::string_view> name = StatusValue(status, "Name");
  const std::optional<unsigned> uid = FileSystemId(StatusValue(status, "Uid"));
  const std::optional<unsigned> gid = FileSystemId(StatusValue(status, "Gid"));
  const std::optional<std::string_view> groupList = StatusValue(status, "Groups");
  const std::optional<std::string_view> capabilities = StatusValue(status, "CapEff");
  if (!name || !uid || !gid || !groupList || !capabilities) return std::nullopt;
  const auto effective = ParseNumber<std::uint64_t>(*capabilities, 16);
  if (!effective) return std::nullopt;
  ProcessRights rights{std::string(*name), *uid, *gid, {}, ((*effective >> DacOverride) & 1U) != 0};
  for (const std::string_view word : Words(*groupList)) {
    const auto group = ParseNumber<unsigned>(word);
    if (!group) return std::nullopt;
    rights.groups.push_back(*group);
  }
  return rights;
}

bool CouldWriteFolder(const ProcessRights& process, const FolderAccess& folder) {
  // Bit 2 is write and bit 1 is search within each class: (0577 >> 6) & 03 is 1, so an owner
  // without write is refused even though the others may write.
  constexpr unsigned WriteAndSearch = 03;  // in each class's three bits
  const auto allows = [&](unsigned shift) { return ((folder.mode >> shift) & WriteAndSearch) == WriteAndSearch; };
  if (process.overridesPermissions) return true;
  // The owner is judged by the owner's bits alone, whatever the group and the others may do; root
  // without the override is no exception.
  if (process.uid == folder.uid) return allows(6);
  if (folder.hasAcl) return allows(3) || allows(0);
  const bool member = process.gid == folder.gid ||
                      std::find(process.groups.begin(), process.groups.end(), folder.gid) != process.groups.end();
  return allows(member ? 3 : 0);
}

std::string DescribeHolder(const LockHolder& holder, std::string_view user) {
  std::string text;
  const auto add = [&text](std::string_view piece) { text.append(text.empty() ? "held by " : ", ").append(piece); };
  if (!holder.program.empty()) add(Shown(holder.program));
  // A pid of 0 or less is left out; `user` is shown as given, and holder.uid is never read.
  if (holder.pid > 0) add("process " + std::to_string(holder.pid));
  if (!user.empty()) add("user " + Shown(user));
  return text;
}

}  // namespace platform
