#include "testsupport/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string_view>
#include <variant>

#include "cmdproc/scan/pnm_header.h"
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
