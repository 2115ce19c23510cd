// Test support: running a program and reading what it wrote, and checking
// the images that SANE's test device makes.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// A vector of words as execve takes it (the arguments, or the
// environment), ended by a null, for a test's own fork: built before the
// fork, as the child may not allocate. It owns the texts its pointers point
// into, so it is neither copied nor moved.
class ExecWords {
 public:
  explicit ExecWords(std::vector<std::string> words);
  ExecWords(const ExecWords&) = delete;
  ExecWords& operator=(const ExecWords&) = delete;

  [[nodiscard]] char* const* Vector() const noexcept { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

// Long enough for the slowest caller on a slow machine; a program still
// running then has hung.
inline constexpr std::chrono::seconds RunDeadline{120};

// Runs `program` with `arguments` in `directory`, standard input from the
// text `input`, without a shell, in a process group of its own, and
// collects what it wrote. A program still running at `deadline` is killed
// with its group and all it started, so that a hang fails the test instead
// of holding it: the status is then -1 and `err` ends with a line saying so
// and naming what still ran.
[[nodiscard]] Outcome RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                 const std::filesystem::path& directory, const std::string& input = "",
                                 std::chrono::milliseconds deadline = RunDeadline);

[[nodiscard]] std::string ReadFile(const std::filesystem::path& path);

// The OS/2-style name of an absolute host path ("/tmp/x" is "C:\tmp\x").
[[nodiscard]] std::string Os2(const std::filesystem::path& path);

// The pixel count of `length` millimetres at `dpi` as the test device gives
// it, after checking in the device's own option list (scanimage -A) that
// the edge at `offset` + `length` lies on the device.
[[nodiscard]] int PixelsAlong(const std::string& options, const std::string& offsetOption,
                              const std::string& lengthOption, int offset, int length, int dpi);

struct PnmImage {
  int width = 0;
  int height = 0;
  bool complete = false;  // as many sample bytes as the header promises
};

// The size of a binary grey (P5) or colour (P6) PNM image of 8-bit samples.
[[nodiscard]] std::optional<PnmImage> ReadPnm(const std::filesystem::path& path);

}  // namespace testsupport
