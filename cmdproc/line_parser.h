// Reading the lines of a command script into what they ask for. Pure text
// work: nothing here touches files, processes or the environment.
//
//   ParseCommandLine("scanimage -d test:0 --mode \"24bit Color\" > C:\\a b\\out.pnm")
//     == {"scanimage", {"-d", "test:0", "--mode", "24bit Color"}, Redirection{Output, "C:\\a b\\out.pnm"}}
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cmdproc {

enum class RedirectionKind {
  Input,   // <
  Output,  // >
  Append,  // >>
  Error,   // 2>
};

struct Redirection {
  RedirectionKind kind = RedirectionKind::Output;
  std::string target;  // runs to the end of the line, so it may hold blanks; quotes in it are plain
  bool operator==(const Redirection&) const = default;
};

// A program call: the program word and its blank-separated arguments.
// The program word runs to the first blank as written, quotes in it plain:
// the same word picks a builtin, and Linux file names may hold quotes.
// The arguments are split as a C run time splits them: a double-quoted
// part is taken whole, blanks and redirection characters in it plain, and
// the quotes are left out. `a"b c"d` is the one argument `ab cd`, `""` an
// empty one, and a quote left open runs to the end of the line (the blanks
// that end the line aside). A backslash is a plain character, also before
// a quote, as paths end in one: `"C:\SCANS\"` is `C:\SCANS\`. So no quote
// stays in an argument. No other character has a meaning of its own; ";",
// "&", "|" and the like are plain parts of an argument.
struct CommandLine {
  std::string program;
  std::vector<std::string> arguments;
  std::optional<Redirection> redirection;
  bool operator==(const CommandLine&) const = default;
};

struct ParsedLine {
  enum class Kind { Empty, Drive, Command };
  Kind kind = Kind::Empty;
  std::string word;      // the drive ("d:") or the first word, as written
  std::string rest;      // the text behind the first word, without the blanks between
  CommandLine command;   // the whole line read as a program call
};

// One script line, its line end already removed (a CR left at its end is
// dropped here).
[[nodiscard]] ParsedLine ParseLine(std::string_view line);

// A program call. A word that begins with ">", ">>", "2>" or "<" outside
// quotes starts the redirection, whose target is the rest of the line as
// written without the blanks around it; a ">" inside a word or inside
// quotes is a plain character.
[[nodiscard]] CommandLine ParseCommandLine(std::string_view text);

// What follows START: options from /C /K /B /F /N /I /MIN /MAX /FS /WIN /PM
// in any case and order, an optional quoted title, then the command line.
// With /F the command line is the program word, then the rest of the line
// as one argument, as written (quotes too) but for the blanks around it,
// and a last word that begins with "/" as an argument of its own; nothing
// redirects.
struct StartCommand {
  bool detached = false;  // /F: started on its own and not waited for
  std::string title;
  CommandLine command;
};
[[nodiscard]] StartCommand ParseStart(std::string_view rest);

// What follows SET: "name=value". Nothing when there is no "=" or no name.
struct Assignment {
  std::string name;
  std::string value;
  bool operator==(const Assignment&) const = default;
};
[[nodiscard]] std::optional<Assignment> ParseAssignment(std::string_view rest);

// The processor's own argument text: "/c script" or "/k script", the switch
// in either case. An empty text asks for commands from standard input.
// Nothing when the text starts with anything else.
struct Invocation {
  enum class Mode { Interactive, Close, Keep };
  Mode mode = Mode::Interactive;
  std::string script;  // OS/2-style name, may hold blanks
  bool operator==(const Invocation&) const = default;
};
[[nodiscard]] std::optional<Invocation> ParseInvocation(std::string_view argumentText);

// The text without blanks (spaces and tabs) at either end.
[[nodiscard]] std::string_view TrimBlanks(std::string_view text) noexcept;

}  // namespace cmdproc
