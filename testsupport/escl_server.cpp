/*
 * Starts the eSCL server as a child process, learns the port it listens on, writes a SANE client
 * configuration that points at that port, and checks whether driverless scanners can be used here
 * at all. The constructor gives the child the lifeline pipe's read end as standard input, the
 * readiness pipe's write end as standard output and the log as standard error. WaitUntilListening
 * then reads the readiness pipe until PortIn finds a whole line, and the destructor kills and
 * reaps the child. Port stays 0 until WaitUntilListening has returned true, so
 * WriteEsclClientConfig must come after it.
 */
#include "testsupport/escl_server.h"
#include "testsupport/private_network.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kReadiness = "listening on ";

// The port in the server's readiness line, 0 until a whole line is there.
int PortIn(const std::string& output) {
  // A port is taken only from a complete first line: "listening on 8123\n" gives 8123, "listening
  // on 81" gives 0 so the caller reads more, and any other first line gives 0 on every later call.
  const std::size_t end = output.find('\n');
  if (end == std::string::npos || output.compare(0, kReadiness.size(), kReadiness) != 0) return 0;
  try {
    // std::stoi throws invalid_argument or out_of_range, both derived from logic_error, when the
    // text after the prefix is not a usable number.
    return std::stoi(output.substr(kReadiness.size(), end - kReadiness.size()));
  } catch (const std::logic_error&) {
    return 0;
  }
}

}  // namespace

EsclServer::EsclServer(const fs::path& log, const char* root) {
  // If the log cannot be opened, or a pipe failed, no child is started and pid_ stays -1, so
  // WaitUntilListening returns false and the destructor does nothing.
  const platform::UniqueFd logFile(open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!logFile) return;
  if (lifeline_.readEnd && readiness_.readEnd) {
    platform::ProcessStart start{MORVID_ESCL_SERVER, {MORVID_ESCL_SERVER}};
    if (root != nullptr) start.arguments.insert(start.arguments.end(), {"--root", root});
    start.replacements = {
        {STDIN_FILENO, lifeline_.readEnd.Get()}, {STDOUT_FILENO, readiness_.writeEnd.Get()}, {STDERR_FILENO, logFile.Get()}};
    pid_ = platform::StartProcess(start).pid;
    // Once the parent holds no write end, the child's exit makes read return 0 instead of
    // blocking, and WaitUntilListening then reports false.
    readiness_.writeEnd.Reset();  // so that its end is seen as the pipe's end
  }
}

EsclServer::~EsclServer() {
  if (pid_ <= 0) return;
  // The process is killed and then reaped, so no exited child is left behind when the test goes
  // on.
  kill(pid_, SIGKILL);
  [[maybe_unused]] const auto status = platform::WaitForExit(pid_);
}

// Output is gathered across reads, because one read may bring only part of the line. A port found
// by an earlier call returns true at once.
bool EsclServer::WaitUntilListening(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string output;
  while (port_ == 0) {
    // The remaining time is computed on every pass, so retries after EINTR and partial reads all
    // share the one deadline.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd readable{readiness_.readEnd.Get(), POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // A poll result of 0 means the time ran out.
    if (ready <= 0) return false;
    char chunk[256];
    const ssize_t got = read(readiness_.readEnd.Get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // it ended before it listened
    output.append(chunk, static_cast<std::size_t>(got));
    port_ = PortIn(output);
  }
  return true;
}

void WriteEsclClientConfig(const fs::path& directory, int port, const EsclClientExtras& extras) {
  fs::create_directories(directory);
  // dll.conf names the backends SANE loads; the escl backend is added only when a test asks for
  // it.
  std::ofstream(directory / "dll.conf") << "test\nairscan\n" << (extras.escl ? "escl\n" : "");
  fs::copy_file(fs::path(MORVID_TEST_SANE_CONFIG) / "test.conf", directory / "test.conf",
                fs::copy_options::overwrite_existing);
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/eSCL/";
  // Short names, in this order, make the device names of the header.
  std::ofstream airscan(directory / "airscan.conf");
  airscan << "[devices]\n"
          << "mfp = " << base << "mfp, eSCL\n"
          << "photo = " << base << "photo, eSCL\n"
          << "pocket = " << base << "pocket, eSCL\n";
  // Extra devices are written after the three fixed ones, so airscan numbers them from e3 on.
  for (const auto& [name, device] : extras.airscanDevices) airscan << name << " = " << base << device << ", eSCL\n";
  // With discovery disabled, airscan lists only the devices written here.
  airscan << "\n[options]\ndiscovery = disable\n";
  if (extras.escl) std::ofstream(directory / "escl.conf") << "device http://127.0.0.1:" << port << "\n";
}

// SANE's dll backend loads the backend from its own folder: /usr/lib/sane,
// or the multiarch one, such as /usr/lib/x86_64-linux-gnu/sane.
namespace {

// Checks /usr/lib/sane, then each entry directly under /usr/lib, where multiarch folders sit. The
// error_code overloads make an unreadable folder count as not found instead of throwing.
bool AirscanInstalled() {
  constexpr const char* kLibrary = "sane/libsane-airscan.so.1";
  std::error_code error;
  if (fs::exists(fs::path("/usr/lib") / kLibrary, error)) return true;
  for (const fs::directory_entry& entry : fs::directory_iterator("/usr/lib", error)) {
    if (fs::exists(entry.path() / kLibrary, error)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> WhyNoDriverlessScanners() {
  if (!AirscanInstalled()) return "Skipped: SANE's airscan backend (package sane-airscan) is missing";
  // EnterPrivateNetwork is called only once the backend is known to be present, and a test
  // continues in that network, so this check must come before the server is started.
  if (const auto why = EnterPrivateNetwork()) return "Skipped: the scanners listen in a network of their own, and " + *why;
  return std::nullopt;
}

}  // namespace testsupport
