// SANE's network server, saned, run for the lifetime of an object with a
// configuration directory of its own, for tests that scan through the net
// backend.
//
//   testsupport::SanedServer server(configDir, configDir / "saned.log");
//   ASSERT_TRUE(server.WaitUntilListening(std::chrono::seconds(10)));
//
// saned runs in the foreground, listens on 127.0.0.1 only, on SANE's port
// (the "sane-port" service, else 6566, as the net backend finds it), and
// reads saned.conf, dll.conf and its backends' files from `configDir` alone.
// It cannot reach the system bus, so it announces nothing to the machine's
// Avahi. Its messages go to `log`. Destroying the object kills saned and
// every connection it serves; if the test dies first, the kernel kills saned.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace testsupport {

class SanedServer {
 public:
  SanedServer(const std::filesystem::path& configDir, const std::filesystem::path& log);
  ~SanedServer();
  SanedServer(const SanedServer&) = delete;
  SanedServer& operator=(const SanedServer&) = delete;

  // Waits until saned accepts a connection on 127.0.0.1, for at most
  // `limit`. False when saned ended or the time ran out first.
  [[nodiscard]] bool WaitUntilListening(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// A value for DBUS_SYSTEM_BUS_ADDRESS under `directory` that leads to no
// bus, so that SANE's Avahi support neither announces nor browses.
[[nodiscard]] std::string NoSystemBus(const std::filesystem::path& directory);

}  // namespace testsupport
