#include "cmdproc/line_parser.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "text/text.h"
#include "platform/os2_names.h"

namespace cmdproc {
namespace {

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view text) noexcept {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

// The first word of `text` (which starts with no blank) and what follows it.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text) noexcept {
  const auto end = std::find_if(text.begin(), text.end(), IsBlank);
  const auto length = static_cast<std::size_t>(end - text.begin());
  return {text.substr(0, length), text.substr(length)};
}

// One argument of a program call from the start of `text` (no blank there)
// and what follows it. A quote opens or closes a part in which blanks are
// plain; the quotes themselves are left out. A backslash is a plain
// character, also before a quote, since a path may end in one (C:\SCANS\).
std::pair<std::string, std::string_view> SplitArgument(std::string_view text) {
  std::string argument;
  bool quoted = false;
  std::size_t length = 0;
  for (; length < text.size(); ++length) {
    const char c = text[length];
    if (c == '"') quoted = !quoted;
    else if (!quoted && IsBlank(c)) break;
    else argument += c;
  }
  return {std::move(argument), text.substr(length)};
}

struct Operator {
  std::string_view text;
  RedirectionKind kind;
};
// Longer operators first, so that ">>" is not read as ">" with a target ">...".
constexpr std::array Operators{Operator{">>", RedirectionKind::Append}, Operator{"2>", RedirectionKind::Error},
                               Operator{">", RedirectionKind::Output}, Operator{"<", RedirectionKind::Input}};

// A program started on its own is handed a file to show: everything after
// the program word is that one name, blanks and ">" as written, since
// nothing waits to catch a redirected output of it. Only a switch word
// at the end ("/sho") stands apart.
CommandLine ParseDetachedCommand(std::string_view text) {
  CommandLine command;
  const auto [program, afterProgram] = SplitWord(TrimLeft(text));
  command.program = program;
  std::string_view file = TrimBlanks(afterProgram);
  const std::size_t lastBlank = file.find_last_of(" \t");
  std::string_view switchWord;
  if (lastBlank != std::string_view::npos && file[lastBlank + 1] == '/') {
    switchWord = file.substr(lastBlank + 1);
    file = TrimBlanks(file.substr(0, lastBlank));
  }
  if (!file.empty()) command.arguments.emplace_back(file);
  if (!switchWord.empty()) command.arguments.emplace_back(switchWord);
  return command;
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) noexcept {
  text = TrimLeft(text);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

CommandLine ParseCommandLine(std::string_view text) {
  CommandLine command;
  // Blanks at the end of the line are no part of an argument, not even of
  // one whose quote is left open: nobody sees them in the script.
  text = TrimBlanks(text);
  while (!text.empty()) {
    for (const Operator& op : Operators) {
      if (text.starts_with(op.text)) {
        command.redirection = Redirection{op.kind, std::string(TrimBlanks(text.substr(op.text.size())))};
        return command;
      }
    }
    if (command.program.empty()) {
      const auto [word, rest] = SplitWord(text);
      command.program = word;
      text = TrimLeft(rest);
    } else {
      auto [argument, rest] = SplitArgument(text);
      command.arguments.push_back(std::move(argument));
      text = TrimLeft(rest);
    }
  }
  return command;
}

ParsedLine ParseLine(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  ParsedLine parsed;
  const std::string_view text = TrimBlanks(line);
  if (text.empty()) return parsed;
  if (text.size() == 2 && platform::HasDrive(text)) {
    parsed.kind = ParsedLine::Kind::Drive;
    parsed.word = text;
    return parsed;
  }
  parsed.kind = ParsedLine::Kind::Command;
  const auto [word, rest] = SplitWord(TrimLeft(line));
  parsed.word = word;
  parsed.rest = TrimLeft(rest);
  parsed.command = ParseCommandLine(line);
  return parsed;
}

StartCommand ParseStart(std::string_view rest) {
  static constexpr std::array<std::string_view, 11> Options{"/C", "/K",   "/B",  "/F",   "/N",  "/I",
                                                             "/MIN", "/MAX", "/FS", "/WIN", "/PM"};
  StartCommand start;
  rest = TrimLeft(rest);
  while (true) {
    const auto [word, after] = SplitWord(rest);
    const std::string_view candidate = word;  // a lambda may not capture a structured binding before C++20's fix
    const bool isOption = std::any_of(Options.begin(), Options.end(),
                                      [candidate](std::string_view option) { return morvid::EqualsIgnoreCase(candidate, option); });
    if (!isOption) break;
    if (morvid::EqualsIgnoreCase(word, "/F")) start.detached = true;
    rest = TrimLeft(after);
  }
  if (rest.starts_with('"')) {
    const std::size_t close = rest.find('"', 1);
    start.title = rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    rest = close == std::string_view::npos ? std::string_view{} : rest.substr(close + 1);
  }
  start.command = start.detached ? ParseDetachedCommand(rest) : ParseCommandLine(rest);
  return start;
}

std::optional<Assignment> ParseAssignment(std::string_view rest) {
  const std::size_t equals = rest.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view name = TrimBlanks(rest.substr(0, equals));
  if (name.empty()) return std::nullopt;
  return Assignment{std::string(name), std::string(rest.substr(equals + 1))};
}

std::optional<Invocation> ParseInvocation(std::string_view argumentText) {
  const std::string_view text = TrimBlanks(argumentText);
  if (text.empty()) return Invocation{};
  if (text.size() < 2 || text[0] != '/') return std::nullopt;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[1])));
  if (letter != 'C' && letter != 'K') return std::nullopt;
  if (text.size() > 2 && !IsBlank(text[2])) return std::nullopt;
  return Invocation{letter == 'C' ? Invocation::Mode::Close : Invocation::Mode::Keep,
                    std::string(TrimBlanks(text.substr(2)))};
}

}  // namespace cmdproc
