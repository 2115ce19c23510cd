/*
 * Runs saned as a child with its own configuration and a log, and stops it together with its
 * process group when the object goes. The constructor starts saned in a new group, with standard
 * input from nothing and both output streams going to the truncated log; if the start fails, the
 * error is written to the log and pid_ stays negative. WaitUntilListening reaps saned if it ended,
 * else tries a loopback connection to SANE's port every 10 ms. The destructor kills the group only
 * while saned has not been reaped.
 */
#include "testsupport/saned_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/unique_fd.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSaned = "/usr/sbin/saned";

in_port_t SanePort() {
  const servent* service = getservbyname("sane-port", "tcp");
  // A servent port is already in network byte order; only the fallback needs htons.
  return service != nullptr ? static_cast<in_port_t>(service->s_port) : htons(6566);
}

}  // namespace

std::string NoSystemBus(const fs::path& directory) { return "unix:path=" + (directory / "no-system-bus").string(); }

SanedServer::SanedServer(const fs::path& configDir, const fs::path& log) {
  const platform::UniqueFd out(open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  // With no log, no saned is started: pid_ stays -1, so waiting fails at once and the destructor
  // does nothing.
  if (!out) return;
  platform::ProcessStart start{kSaned, {kSaned, "--listen", "--bind=127.0.0.1", "--stderr", "--debug=3"}};
  start.extraEnvironment = {"SANE_CONFIG_DIR=" + configDir.string(),
                            "DBUS_SYSTEM_BUS_ADDRESS=" + NoSystemBus(configDir)};
  start.nullStreams.push_back(STDIN_FILENO);
  start.replacements = {{STDOUT_FILENO, out.Get()}, {STDERR_FILENO, out.Get()}};
  // One group with the connections it forks, to end them all.
  start.grouping = platform::ProcessStart::Grouping::NewGroup;
  start.endsWithParent = true;
  const platform::StartedProcess started = platform::StartProcess(start);
  pid_ = started.pid;
  if (pid_ < 0) {
    const std::string failed = std::string("saned could not be started: ") + std::strerror(started.error) + "\n";
    [[maybe_unused]] const bool written = platform::WriteAll(out.Get(), failed);
  }
}

SanedServer::~SanedServer() {
  // Once saned is reaped, pid_ may name a reused id, so it is not signalled.
  if (pid_ <= 0 || reaped_) return;
  // The negative pid signals the whole group.
  kill(-pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

bool SanedServer::WaitUntilListening(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return false;
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = SanePort();
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      reaped_ = true;
      return false;
    }
    const platform::UniqueFd probe(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (probe && connect(probe.Get(), reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // between tries, until saned has bound its port
  }
  return false;
}

}  // namespace testsupport
