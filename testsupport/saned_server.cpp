#include "testsupport/saned_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSaned = "/usr/sbin/saned";

in_port_t SanePort() {
  const servent* service = getservbyname("sane-port", "tcp");
  return service != nullptr ? static_cast<in_port_t>(service->s_port) : htons(6566);
}

// Our environment with the given variables replaced.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& replacements) {
  std::vector<std::string> result;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry(*variable);
    bool replaced = false;
    for (const std::string& replacement : replacements)
      replaced = replaced || entry.substr(0, entry.find('=') + 1) == replacement.substr(0, replacement.find('=') + 1);
    if (!replaced) result.emplace_back(entry);
  }
  result.insert(result.end(), replacements.begin(), replacements.end());
  return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::string NoSystemBus(const fs::path& directory) { return "unix:path=" + (directory / "no-system-bus").string(); }

SanedServer::SanedServer(const fs::path& configDir, const fs::path& log) {
  // Everything the child needs is built before forking: after a fork in a
  // threaded program only async-signal-safe calls are allowed.
  std::vector<std::string> arguments{kSaned, "--listen", "--bind=127.0.0.1", "--stderr", "--debug=3"};
  std::vector<std::string> environment = EnvironmentWith(
      {"SANE_CONFIG_DIR=" + configDir.string(), "DBUS_SYSTEM_BUS_ADDRESS=" + NoSystemBus(configDir)});
  const std::vector<char*> argv = Pointers(arguments);
  const std::vector<char*> envp = Pointers(environment);
  const std::string logName = log.string();
  const pid_t parent = getpid();

  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);  // one group with the connections it forks, to end them all
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    const int null = open("/dev/null", O_RDONLY);
    const int out = open(logName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null < 0 || out < 0) _exit(126);
    dup2(null, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execve(kSaned, argv.data(), envp.data());
    constexpr std::string_view failed = "saned could not be started\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, failed.data(), failed.size());
    _exit(127);
  }
  if (pid_ > 0) setpgid(pid_, pid_);  // so that the group exists before the child gets to it
}

SanedServer::~SanedServer() {
  if (pid_ <= 0 || reaped_) return;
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
