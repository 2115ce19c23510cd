#include "testsupport/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/os2_names.h"

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

SpawnArguments::SpawnArguments(const fs::path& program, const std::vector<std::string>& arguments)
    : words_{program.string()} {
  words_.insert(words_.end(), arguments.begin(), arguments.end());
  for (std::string& word : words_) pointers_.push_back(word.data());
  pointers_.push_back(nullptr);
}

Outcome RunProgram(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& directory,
                   const std::string& input) {
  const fs::path inFile = directory / ".in", outFile = directory / ".out", errFile = directory / ".err";
  std::ofstream(inFile) << input;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inFile.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  const SpawnArguments argv(program, arguments);
  pid_t pid = -1;
  Outcome outcome;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.Vector(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  outcome.out = ReadFile(outFile);
  outcome.err = ReadFile(errFile);
  for (const fs::path& file : {inFile, outFile, errFile}) fs::remove(file);
  return outcome;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Os2(const fs::path& path) { return platform::Os2Name(path.string()).value(); }

namespace {

// The digits at `position` as a number, moving past them; nullopt when
// there are none.
std::optional<int> TakeNumber(std::string_view text, std::size_t& position) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data() + position, text.data() + text.size(), value);
  if (error != std::errc() || text[position] == '-') return std::nullopt;
  position = static_cast<std::size_t>(end - text.data());
  return value;
}

bool Take(std::string_view text, std::size_t& position, std::string_view expected) {
  if (text.substr(position, expected.size()) != expected) return false;
  position += expected.size();
  return true;
}

// The upper end of `option`'s range as scanimage -A shows it
// ("    -x 0..200mm [80]"), or nullopt when the list has no such range.
std::optional<int> RangeEnd(std::string_view options, const std::string& option) {
  const std::string start = " " + option + " ";
  for (std::size_t found = options.find(start); found != std::string_view::npos;
       found = options.find(start, found + 1)) {
    std::size_t position = found + start.size();
    if (!TakeNumber(options, position) || !Take(options, position, "..")) continue;
    const std::optional<int> end = TakeNumber(options, position);
    if (end && Take(options, position, "mm")) return end;
  }
  return std::nullopt;
}

}  // namespace

int PixelsAlong(const std::string& options, const std::string& offsetOption, const std::string& lengthOption,
                int offset, int length, int dpi) {
  const std::optional<int> end = RangeEnd(options, lengthOption);
  EXPECT_TRUE(end) << lengthOption;
  EXPECT_TRUE(RangeEnd(options, offsetOption)) << offsetOption;
  EXPECT_LE(offset + length, end.value_or(0)) << "the scan area must lie on the device";
  return static_cast<int>(std::floor(length * dpi / 25.4));
}

std::optional<PnmImage> ReadPnm(const fs::path& path) {
  // "P5" or "P6", comment lines, "WIDTH HEIGHT", "255", each ended by a
  // newline, as SANE's scanimage writes them.
  const std::string pnm = ReadFile(path);
  std::size_t position = 0;
  const bool colour = Take(pnm, position, "P6\n");
  if (!colour && !Take(pnm, position, "P5\n")) return std::nullopt;
  while (position < pnm.size() && pnm[position] == '#') {
    position = pnm.find('\n', position);
    if (position == std::string::npos) return std::nullopt;
    ++position;
  }
  const std::optional<int> width = TakeNumber(pnm, position);
  if (!width || !Take(pnm, position, " ")) return std::nullopt;
  const std::optional<int> height = TakeNumber(pnm, position);
  if (!height || !Take(pnm, position, "\n255\n")) return std::nullopt;
  const std::size_t samples = (colour ? 3 : 1) * static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height);
  return PnmImage{*width, *height, pnm.size() == position + samples};
}

}  // namespace testsupport
