#include "core/scanner_names.h"

#include <algorithm>

#include "core/script_entry_checks.h"
#include "text/text.h"

namespace morvid {
namespace {

constexpr std::string_view CopyStart = "# >>> Morvid: a copy of ";
constexpr std::string_view CopyStartTail = ", which SANE does not read while this file is here";
constexpr std::string_view NamesStart =
    "# >>> Morvid's short scanner names: delete a name's two lines to remove it, or this block for all";
constexpr std::string_view BlockStart = "# >>> Morvid";
constexpr std::string_view BlockEnd = "# <<< Morvid";
constexpr std::string_view ScannerComment = "# Morvid scanner: ";
constexpr std::string_view Alias = "alias ";

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A line as SANE's reader takes it, whatever ended it.
std::string_view WithoutReturn(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool IsShortNameCharacter(char c) {
  return IsAsciiLetterOrDigit(c) || c == '.' || c == '_' || c == '+' || c == '-';
}

bool IsShortName(std::string_view name) {
  return !name.empty() && name.size() <= ShortNameCapacity && std::ranges::all_of(name, IsShortNameCharacter) &&
         name.front() != '-' && name.front() != '.';
}

// One word SANE's configuration reader takes as it stands: a leading
// quote would start a quoted string, and its alias reader ends the line at
// the first "#", wherever it stands.
bool IsAliasTarget(std::string_view target) {
  return !target.empty() && IsOneArgumentWord(target) && !HoldsControlCharacter(target) &&
         target.find('#') == std::string_view::npos;
}

// A device's words in the Morvid comment: any text but a control character
// (the tab is the separator), as a listing read gives them.
bool IsCommentWord(std::string_view word) { return !HoldsControlCharacter(word); }

std::optional<KeptScanner> ReadKept(std::string_view comment, std::string_view alias) {
  if (!comment.starts_with(ScannerComment) || !alias.starts_with(Alias)) return std::nullopt;
  const std::vector<std::string_view> words = Split(comment.substr(ScannerComment.size()), '\t');
  const std::vector<std::string_view> aliasWords = Split(alias.substr(Alias.size()), ' ');
  if (words.size() != 3 || aliasWords.size() != 2 || words[0].empty()) return std::nullopt;
  if (!std::ranges::all_of(words, IsCommentWord) || !IsShortName(aliasWords[0]) || !IsAliasTarget(aliasWords[1]))
    return std::nullopt;
  return KeptScanner{std::string(aliasWords[0]), std::string(words[0]), std::string(aliasWords[1]),
                     std::string(words[1]), std::string(words[2])};
}

bool Taken(const std::set<std::string>& taken, std::string_view name) {
  return std::ranges::any_of(taken, [&](const std::string& other) { return EqualsIgnoreCase(other, name); });
}

std::string_view Unquoted(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

AliasFile ReadAliasFile(std::string_view text) {
  AliasFile file;
  const std::vector<std::string_view> lines = Lines(text);
  // The next mark of ours behind each line. A start whose next mark is not
  // an end (its end line deleted by hand) makes no block, so that no line
  // after it, of the user's or of a block behind it, is taken for one of
  // that block and lost; only the start line itself goes.
  std::vector<std::size_t> nextMark(lines.size() + 1, lines.size());
  for (std::size_t i = lines.size(); i-- > 0;) {
    const std::string_view line = WithoutReturn(lines[i]);
    nextMark[i] = line.starts_with(BlockStart) || line.starts_with(BlockEnd) ? i : nextMark[i + 1];
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = WithoutReturn(lines[i]);
    if (!line.starts_with(BlockStart)) {
      file.ownLines.emplace_back(lines[i]);
      continue;
    }
    const std::size_t end = nextMark[i + 1];
    if (end == lines.size() || !WithoutReturn(lines[end]).starts_with(BlockEnd)) continue;
    // Only the names block holds Morvid's names: a copied file may be
    // another folder's Morvid file, whose names stay the copy's. A line
    // there that is no name of ours is the user's, who put it there.
    if (line == NamesStart) {
      for (std::size_t at = i + 1; at < end; ++at) {
        const std::optional<KeptScanner> kept =
            at + 1 < end ? ReadKept(WithoutReturn(lines[at]), WithoutReturn(lines[at + 1])) : std::nullopt;
        if (!kept) {
          file.ownLines.emplace_back(lines[at]);
          continue;
        }
        file.kept.push_back(*kept);
        ++at;
      }
    }
    i = end;
  }
  return file;
}

std::string ComposeAliasFile(const AliasFile& file, std::string_view copiedFrom, std::string_view copied) {
  std::string text;
  for (const std::string& line : file.ownLines) text.append(line).push_back('\n');
  const std::vector<std::string_view> copiedLines = Lines(copied);
  if (!copiedLines.empty()) {
    text.append(CopyStart);
    // A folder's name may hold anything, a line end too.
    for (const char c : copiedFrom) text.push_back(HoldsControlCharacter(std::string_view(&c, 1)) ? '?' : c);
    text.append(CopyStartTail).push_back('\n');
    for (const std::string_view line : copiedLines) {
      // A block of its own inside the copy would end the copy early.
      if (line.starts_with(BlockStart) || line.starts_with(BlockEnd)) continue;
      text.append(line).push_back('\n');
    }
    text.append(BlockEnd).push_back('\n');
  }
  if (!file.kept.empty()) {
    text.append(NamesStart).push_back('\n');
    for (const KeptScanner& kept : file.kept) {
      text.append(ScannerComment).append(kept.listedName).append("\t").append(kept.vendor).append("\t");
      text.append(kept.model).push_back('\n');
      text.append(Alias).append(kept.shortName).append(" ").append(kept.target).push_back('\n');
    }
    text.append(BlockEnd).push_back('\n');
  }
  return text;
}

std::set<std::string> AliasNames(std::string_view text) {
  std::set<std::string> names;
  for (const std::string_view line : Lines(text)) {
    // As SANE reads the line: cut at its first "#", the word "alias" and a
    // blank or tab, then a name in quotes (which may hold blanks) or up to
    // the next blank or tab.
    std::string_view rest = Trimmed(line.substr(0, line.find('#')));
    const std::size_t blank = rest.find_first_of(" \t");
    if (blank == std::string_view::npos || rest.substr(0, blank) != Trimmed(Alias)) continue;
    rest = Trimmed(rest.substr(blank));
    const bool quoted = rest.starts_with('"');
    if (quoted) rest.remove_prefix(1);
    const std::size_t end = quoted ? rest.find('"') : rest.find_first_of(" \t");
    if (end != std::string_view::npos) names.emplace(rest.substr(0, end));
  }
  return names;
}

AirscanEntries ReadAirscanDevices(std::string_view conf) {
  AirscanEntries entries;
  bool inDevices = false;
  for (const std::string_view line : Lines(conf)) {
    const std::string_view trimmed = Trimmed(line);
    if (trimmed.starts_with('[')) {
      inDevices = trimmed == "[devices]";
      continue;
    }
    const std::size_t equals = trimmed.find('=');
    if (!inDevices || trimmed.starts_with('#') || trimmed.starts_with(';') || equals == std::string_view::npos)
      continue;
    const std::string_view name = Unquoted(Trimmed(trimmed.substr(0, equals)));
    const std::vector<std::string_view> value = Split(trimmed.substr(equals + 1), ',');
    const std::string_view url = Trimmed(value[0]);
    std::string protocol = value.size() > 1 ? std::string(Trimmed(value[1])) : "escl";
    std::ranges::transform(protocol, protocol.begin(), LowerAscii);
    const bool web = url.starts_with("http://") || url.starts_with("https://");
    if (name.empty() || !web || !IsAliasTarget(url) || (protocol != "escl" && protocol != "wsd")) continue;
    entries.insert_or_assign(std::string(name), AirscanEntry{protocol, std::string(url)});
  }
  return entries;
}

std::string ShortNameFor(const SaneDevice& device, const std::set<std::string>& taken) {
  std::vector<std::string> words;
  for (const std::string_view source : {std::string_view(device.model), BackendOf(device.name)}) {
    for (const std::string_view word : Split(source, ' ')) {
      std::string kept;
      for (const char c : word)
        if (IsShortNameCharacter(c) && (!kept.empty() || !words.empty() || (c != '-' && c != '.'))) kept.push_back(c);
      if (!kept.empty()) words.push_back(std::move(kept));
    }
    if (!words.empty()) break;
  }
  // The model's last words tell it apart ("Office MFP 4100 Front Desk"
  // gives "MFP4100FrontDesk"); the first ones are mostly its series.
  std::size_t first = 0;
  const auto joinedFrom = [&](std::size_t from) {
    std::string joined;
    for (std::size_t i = from; i < words.size(); ++i) joined += words[i];
    return joined;
  };
  while (first + 1 < words.size() && joinedFrom(first).size() > ShortNameCapacity) ++first;
  std::string base = words.empty() ? "scanner" : joinedFrom(first);
  while (!base.empty() && (base.front() == '-' || base.front() == '.')) base.erase(0, 1);
  if (base.empty()) base = "scanner";
  base.resize(std::min(base.size(), ShortNameCapacity));
  if (!Taken(taken, base)) return base;
  for (int number = 2;; ++number) {
    const std::string suffix = "-" + std::to_string(number);
    std::string numbered = base.substr(0, ShortNameCapacity - suffix.size()) + suffix;
    if (!Taken(taken, numbered)) return numbered;
  }
}

std::optional<std::string> AliasTarget(const SaneDevice& device, std::string_view shortName,
                                       const AirscanEntries& airscan) {
  if (device.name.find(' ') == std::string::npos)
    return IsAliasTarget(device.name) ? std::optional(device.name) : std::nullopt;
  // airscan's names are "airscan:" and a protocol letter with a number,
  // then the name its [devices] line gives.
  const std::vector<std::string_view> parts = Split(device.name, ':');
  if (parts.size() < 3 || parts[0] != "airscan") return std::nullopt;
  const std::string_view given = std::string_view(device.name).substr(parts[0].size() + parts[1].size() + 2);
  const auto entry = airscan.find(std::string(given));
  if (entry == airscan.end() || !IsShortName(shortName)) return std::nullopt;
  return "airscan:" + entry->second.protocol + ":" + std::string(shortName) + ":" + entry->second.url;
}

std::vector<std::string> RebindMoved(AliasFile& file, const std::vector<SaneDevice>& listed,
                                     const AirscanEntries& airscan) {
  std::vector<std::string> told;
  const auto isListed = [&](const std::string& name) {
    return std::ranges::find(listed, name, &SaneDevice::name) != listed.end();
  };
  for (KeptScanner& kept : file.kept) {
    // SANE lists a device under the alias that names it.
    if (isListed(kept.shortName)) continue;
    if (isListed(kept.listedName)) {
      // A device given by hand may have a new address under the same name.
      const SaneDevice& device = *std::ranges::find(listed, kept.listedName, &SaneDevice::name);
      if (const std::optional<std::string> target = AliasTarget(device, kept.shortName, airscan)) kept.target = *target;
      continue;
    }
    const SaneDevice* only = nullptr;
    int count = 0;
    for (const SaneDevice& device : listed) {
      const bool held = std::ranges::find(file.kept, device.name, &KeptScanner::listedName) != file.kept.end();
      if (held || BackendOf(device.name) != BackendOf(kept.listedName) || device.vendor != kept.vendor ||
          device.model != kept.model)
        continue;
      only = &device;
      ++count;
    }
    if (count != 1) continue;
    const std::optional<std::string> target = AliasTarget(*only, kept.shortName, airscan);
    if (!target) continue;
    kept.listedName = only->name;
    kept.target = *target;
    told.push_back("Scanner " + kept.shortName + " is now " + only->name);
  }
  return told;
}

std::vector<std::string> SaneConfigFolders(std::optional<std::string_view> SANE_CONFIG_DIR,
                                          std::string_view systemFolder) {
  std::vector<std::string> folders;
  if (SANE_CONFIG_DIR) {
    for (const std::string_view folder : Split(*SANE_CONFIG_DIR, ':'))
      if (!folder.empty()) folders.emplace_back(folder);
    if (!SANE_CONFIG_DIR->ends_with(':')) return folders;
  }
  folders.emplace_back(".");
  folders.emplace_back(systemFolder);
  return folders;
}

}  // namespace morvid
