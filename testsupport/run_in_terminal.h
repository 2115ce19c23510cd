// Test support: running a program on a pseudo-terminal, as it runs in a
// terminal window, and collecting everything it drew there.
//
//   const Outcome outcome = RunInTerminal(bin / "cmd.exe", {" /c C:\\tmp\\x.cmd"}, directory, "\n");
//   // outcome.out holds standard output and error as the terminal got them
#pragma once

#include "testsupport/run_program.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// Runs `program` with `arguments` in `directory`, standard input, output and
// error all on a new pseudo-terminal; `typed` is typed on it at the start.
// Returns once the program has ended and the terminal is drained, or fails
// the test and kills the program after `limit`. `err` stays empty: the
// terminal mixes both streams into `out`, as a window does.
[[nodiscard]] Outcome RunInTerminal(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                    const std::filesystem::path& directory, const std::string& typed = "",
                                    std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace testsupport
