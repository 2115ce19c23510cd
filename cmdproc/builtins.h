// The built-in commands of the processor, in one table.
#pragma once

#include <string_view>

namespace cmdproc {

class Processor;

// A handler gets the text behind the command word, without the blanks
// between.
using BuiltinHandler = void (*)(Processor& processor, std::string_view rest);

struct Builtin {
  std::string_view name;  // upper case; the word matches in any case
  BuiltinHandler handler;
};

// The built-in command that `word` names, or nullptr.
[[nodiscard]] const Builtin* FindBuiltin(std::string_view word) noexcept;

// SET name=value: sets (or, with an empty value, removes) the variable for
// the following lines and the programs they start; a new PATH makes the
// processor look for programs afresh. SET alone lists them.
void RunSet(Processor& processor, std::string_view rest);
// CD dir: relative, rooted ("\x") or with a drive. CD alone (or with a
// drive alone) prints the current directory.
void RunCd(Processor& processor, std::string_view rest);
// START [options] ["title"] command line.
void RunStart(Processor& processor, std::string_view rest);
// EXIT: ends the processor.
void RunExit(Processor& processor, std::string_view rest);
// A drive alone ("C:"): makes it current when it is ready.
void ChangeDrive(Processor& processor, std::string_view drive);

}  // namespace cmdproc
