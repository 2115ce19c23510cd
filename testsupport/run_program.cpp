#include "testsupport/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <variant>

#include "cmdproc/pnm_header.h"
#include "platform/os2_names.h"
#include "platform/process.h"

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
  const int streams[] = {open(inFile.c_str(), O_RDONLY | O_CLOEXEC),
                         open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644),
                         open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  platform::ProcessStart start{program.string(), words};
  for (int stream = 0; stream < 3; ++stream) start.replacements.push_back({stream, streams[stream]});
  start.directory = directory.string();
  Outcome outcome;
  if (std::find(std::begin(streams), std::end(streams), -1) == std::end(streams)) {
    const platform::StartedProcess child = platform::StartProcess(start);
    const std::optional<int> status = child.pid > 0 ? platform::WaitForExit(child.pid) : std::nullopt;
    if (status) outcome.status = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }
  for (const int stream : streams) {
    if (stream >= 0) close(stream);
  }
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
  const cmdproc::PnmHeaderResult read = cmdproc::ReadPnmHeader(pnm);
  const auto* header = std::get_if<cmdproc::PnmHeader>(&read);
  if (header == nullptr || header->kind == cmdproc::PnmHeader::Kind::Bitmap || header->maxValue != 255) {
    return std::nullopt;
  }
  return PnmImage{static_cast<int>(header->width), static_cast<int>(header->height),
                  pnm.size() == header->ImageBytes()};
}

}  // namespace testsupport
