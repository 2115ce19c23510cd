#include "testsupport/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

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

int PixelsAlong(const std::string& options, const std::string& offsetOption, const std::string& lengthOption,
                int offset, int length, int dpi) {
  const std::regex range("\\s" + lengthOption + " (\\d+)\\.\\.(\\d+)mm");
  std::smatch match;
  EXPECT_TRUE(std::regex_search(options, match, range)) << lengthOption;
  const std::regex offsetRange("\\s" + offsetOption + " (\\d+)\\.\\.(\\d+)mm");
  std::smatch offsetMatch;
  EXPECT_TRUE(std::regex_search(options, offsetMatch, offsetRange)) << offsetOption;
  EXPECT_LE(offset + length, std::stoi(match[2])) << "the scan area must lie on the device";
  return static_cast<int>(std::floor(length * dpi / 25.4));
}

std::optional<PnmImage> ReadPnm(const fs::path& path) {
  const std::string pnm = ReadFile(path);
  std::smatch header;
  if (!std::regex_search(pnm, header, std::regex("^P([56])\n(#[^\n]*\n)*(\\d+) (\\d+)\n255\n"))) return std::nullopt;
  PnmImage image{std::stoi(header[3]), std::stoi(header[4]), false};
  const std::size_t samples = header[1] == "6" ? 3 : 1;
  image.complete = pnm.size() == header.length(0) + samples * static_cast<std::size_t>(image.width) *
                                                        static_cast<std::size_t>(image.height);
  return image;
}

}  // namespace testsupport
