/*
 * Runs programs for tests and reads what they leave behind. RunProgram gives a process its
 * standard streams as three files in the working directory, then waits against a deadline. On
 * overrun it finds the process's whole tree through /proc's parent links, kills it, and names what
 * it killed in err. The remaining helpers parse: ExecWords builds an execve argument vector,
 * PixelsAlong checks a scan area against scanimage -A ranges and turns millimetres into pixels,
 * and ReadPnm checks an image header against the file's size.
 */
#include "testsupport/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>
#include <string_view>
#include <variant>

#include "cmdproc/scan/pnm_header.h"
#include "platform/os2_names.h"
#include "platform/process.h"
#include "platform/unique_fd.h"

namespace testsupport {

namespace fs = std::filesystem;

ExecWords::ExecWords(std::vector<std::string> words) : words_(std::move(words)) {
  // The pointers point into the strings in words_, and the trailing null ends the vector as execve
  // requires.
  for (std::string& word : words_) pointers_.push_back(word.data());
  pointers_.push_back(nullptr);
}

namespace {

struct RunningProcess {
  pid_t pid = -1;
  pid_t parent = -1;
  std::string name;
};

// A process as /proc/<pid>/stat tells it: "pid (name) state parent ...",
// where the name may hold spaces and parentheses and so ends at the last
// ')'. Nothing for a process gone meanwhile.
std::optional<RunningProcess> ReadProcess(pid_t pid) {
  const std::string stat = ReadFile(fs::path("/proc") / std::to_string(pid) / "stat");
  // rfind takes the last ')', so a name that itself holds parentheses still ends in the right
  // place.
  const std::size_t open = stat.find('('), close = stat.rfind(')');
  // For a process that is gone, ReadFile gives an empty string, which ends up here.
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  // After the name comes " S 1234 ...": the one-letter state, then the parent's pid.
  std::istringstream rest(stat.substr(close + 1));
  char state = 0;
  pid_t parent = -1;
  if (!(rest >> state >> parent)) return std::nullopt;
  return RunningProcess{pid, parent, stat.substr(open + 1, close - open - 1)};
}

// `root` and every process it started that still runs, found through each
// process's parent, `root` first.
std::vector<RunningProcess> ProcessTree(pid_t root) {
  std::vector<RunningProcess> all;
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ignored)) {
    pid_t pid = 0;
    const std::string name = entry.path().filename().string();
    // Only entries whose whole name is a number are processes, so "self" or "12a" is skipped.
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size()) continue;
    if (const std::optional<RunningProcess> process = ReadProcess(pid)) all.push_back(*process);
  }
  std::vector<RunningProcess> tree;
  for (const RunningProcess& process : all) {
    if (process.pid == root) tree.push_back(process);
  }
  // Indexing rather than iterators lets the list grow while it is walked. Each process added is
  // searched for children in turn, breadth first. If root is gone, the list is empty.
  for (std::size_t next = 0; next < tree.size(); ++next) {
    for (const RunningProcess& process : all) {
      if (process.parent == tree[next].pid) tree.push_back(process);
    }
  }
  return tree;
}

// Kills `root`, its process group and all it started; says what that was.
std::string KillProcessTree(pid_t root) {
  std::string killed;
  bool scanimage = false;
  // Listed before any is killed: an orphan is no longer found by its parent.
  for (const RunningProcess& process : ProcessTree(root)) {
    kill(process.pid, SIGKILL);
    killed += (killed.empty() ? "" : ", ") + process.name + " (pid " + std::to_string(process.pid) + ")";
    scanimage = scanimage || process.name.starts_with("scanimage");
  }
  // The negative pid also reaches the whole process group numbered root, including members that no
  // parent link led to.
  kill(-root, SIGKILL);
  if (scanimage) {
    killed += "; a scanimage that has written the whole image can hang in SANE's own exit (sane_exit, dlclose)";
  }
  return killed;
}

}  // namespace

Outcome RunProgram(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& directory,
                   const std::string& input, std::chrono::milliseconds deadline) {
  const fs::path inFile = directory / ".in", outFile = directory / ".out", errFile = directory / ".err";
  std::ofstream(inFile) << input;
  const platform::UniqueFd streams[] = {
      platform::UniqueFd(open(inFile.c_str(), O_RDONLY | O_CLOEXEC)),
      platform::UniqueFd(open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)),
      platform::UniqueFd(open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644))};
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  platform::ProcessStart start{program.string(), words};
  for (int stream = 0; stream < 3; ++stream) start.replacements.push_back({stream, streams[stream].Get()});
  start.directory = directory.string();
  start.grouping = platform::ProcessStart::Grouping::NewGroup;
  Outcome outcome;
  std::string killed;
  // If any file failed to open, nothing is started and the outcome keeps its default status.
  if (std::ranges::all_of(streams, [](const platform::UniqueFd& stream) { return static_cast<bool>(stream); })) {
    const platform::StartedProcess child = platform::StartProcess(start);
    const auto end = std::chrono::steady_clock::now() + deadline;
    const auto tick = [&] {
      // killed doubles as a flag: the first tick past the deadline kills the tree, and later ticks
      // do nothing.
      if (killed.empty() && std::chrono::steady_clock::now() >= end) killed = "\n" + KillProcessTree(child.pid);
    };
    const std::optional<int> status = child.pid > 0 ? platform::WaitForExit(child.pid, tick) : std::nullopt;
    // A killed program gets no status, even if it then exits; one ended by a signal gets -1.
    if (status && killed.empty()) outcome.status = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }
  outcome.out = ReadFile(outFile);
  outcome.err = ReadFile(errFile);
  if (!killed.empty()) {
    outcome.err += "\n" + program.filename().string() + " was still running at its deadline of " +
                   std::to_string(deadline.count()) + " ms and was killed, with all it started:" + killed + "\n";
  }
  for (const fs::path& file : {inFile, outFile, errFile}) fs::remove(file);
  return outcome;
}

std::string ReadFile(const fs::path& path) {
  // A missing file yields an empty string, because the insert reads nothing.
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
  // from_chars accepts a leading minus, which a range bound never has. At the end of the text,
  // from_chars reports an error before text[position] is read.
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
  // The spaces on both sides keep an option such as -x from matching inside a longer option name.
  const std::string start = " " + option + " ";
  for (std::size_t found = options.find(start); found != std::string_view::npos;
       found = options.find(start, found + 1)) {
    std::size_t position = found + start.size();
    // From " -x 0..200mm [80]" this takes 0 and "..", then 200 and "mm", and returns 200. A range
    // such as "0..200dpi" is passed over, and the search moves on.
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
  // The offset's range is only checked to exist. The area's far edge must not pass the upper end
  // of the length's range.
  EXPECT_LE(offset + length, end.value_or(0)) << "the scan area must lie on the device";
  // length * dpi is an integer product before the division, and the quotient is then floored: 80
  // mm at 300 dpi is 24000 / 25.4 = 944.88, so 944 pixels.
  return static_cast<int>(std::floor(length * dpi / 25.4));
}

std::optional<PnmImage> ReadPnm(const fs::path& path) {
  const std::string pnm = ReadFile(path);
  const cmdproc::PnmHeaderResult read = cmdproc::ReadPnmHeader(pnm);
  const auto* header = std::get_if<cmdproc::PnmHeader>(&read);
  // A bitmap, or any maximum sample value other than 255, gives nothing.
  if (header == nullptr || header->kind == cmdproc::PnmHeader::Kind::Bitmap || header->maxValue != 255) {
    return std::nullopt;
  }
  // The last field says whether the file is exactly ImageBytes() long, which tells a cut-off image
  // apart from a whole one.
  return PnmImage{static_cast<int>(header->width), static_cast<int>(header->height),
                  pnm.size() == header->ImageBytes()};
}

}  // namespace testsupport
