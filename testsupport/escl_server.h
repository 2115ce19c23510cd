// Three driverless (eSCL, "AirScan") scanners on the loopback interface,
// served for the lifetime of an object by testsupport/escl_server.py, so
// that tests scan through SANE's airscan backend without hardware.
//
//   if (const auto why = testsupport::WhyNoDriverlessScanners()) GTEST_SKIP() << *why;
//   testsupport::EsclServer server(directory / "escl.log");
//   ASSERT_TRUE(server.WaitUntilListening(std::chrono::seconds(20)));
//   testsupport::WriteEsclClientConfig(directory / "sane.d", server.Port());
//   // with SANE_CONFIG_DIR=directory/sane.d and
//   // DBUS_SYSTEM_BUS_ADDRESS=testsupport::NoSystemBus(directory):
//   // scanimage -d airscan:e2:pocket --mode Gray --resolution 100 -x 50 -y 40
//
// The server listens on 127.0.0.1 only, on a port the kernel chooses, and
// answers eSCL's capabilities, status, scan job, next document and job
// removal requests. Its devices, by the names scanimage gives them under
// the client configuration written here:
//   kEsclMfp     a multifunction, letter/A4 platen (215.9 x 297 mm);
//                eSCL modes BlackAndWhite1, Grayscale8 and RGB24, of which
//                airscan offers Color and Gray only; 75 to 600 dpi
//   kEsclPhoto   a photo scanner, the same platen; Gray and Color;
//                75 to 1200 dpi
//   kEsclPocket  a 200 mm square platen; Gray and Color; 75 to 600 dpi
// Two more devices fail as real ones do, and are named only when a test
// asks (EsclClientExtras): kEsclBusy is at work for someone else, so that a
// scan finds it busy, and kEsclPicky answers every scan job with 400.
// A page is a PNG of the size asked that shows where it was cut: a grey
// pixel (x, y) is (x + y) mod 256, a colour one (x, y, x + y) mod 256.
// Requests and the pages made are logged to `log`. Destroying the object
// kills the server; if the test dies first, the server ends on its own.
// Without a private network the server still works, but the scanners are
// then reachable by everything on this machine for the test's length.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace testsupport {

inline constexpr const char* kEsclMfp = "airscan:e0:mfp";
inline constexpr const char* kEsclPhoto = "airscan:e1:photo";
inline constexpr const char* kEsclPocket = "airscan:e2:pocket";
// The server's names of the devices that fail (escl_server.py).
inline constexpr const char* kEsclBusy = "busy";
inline constexpr const char* kEsclPicky = "picky";

class EsclServer {
 public:
  // With `root`, that device also answers at /eSCL/ itself, where SANE's
  // escl backend looks.
  explicit EsclServer(const std::filesystem::path& log, const char* root = nullptr);
  ~EsclServer();
  EsclServer(const EsclServer&) = delete;
  EsclServer& operator=(const EsclServer&) = delete;

  // Waits until the server accepts connections, for at most `limit`.
  // False when it ended or the time ran out first.
  [[nodiscard]] bool WaitUntilListening(std::chrono::milliseconds limit);

  // The port it listens on, once WaitUntilListening has said so; else 0.
  [[nodiscard]] int Port() const noexcept { return port_; }

 private:
  platform::Pipe lifeline_ = platform::OpenPipe();   // its standard input: it ends when our end closes
  platform::Pipe readiness_ = platform::OpenPipe();  // its standard output, which names the port
  pid_t pid_ = -1;
  int port_ = 0;
};

// Makes `directory` a SANE configuration for a client of the server on
// `port`: the backends test (configured as the suite's own test.conf has
// it) and airscan, which knows the three devices by the names above and
// looks for no others on the network. airscan also reads the machine's own
// airscan.conf; devices named there come after these three.
// What a test adds to the client configuration: more airscan devices, each
// {its name in airscan.conf, the server's device}, numbered after the
// three ("airscan:e3:NAME" first); and SANE's escl backend, which reaches
// the server's root device as "escl:http://127.0.0.1:PORT".
struct EsclClientExtras {
  std::vector<std::pair<std::string, std::string>> airscanDevices{};
  bool escl = false;
};

void WriteEsclClientConfig(const std::filesystem::path& directory, int port, const EsclClientExtras& extras = {});

// Why a test cannot scan through the server's scanners here, as the skip
// tells it: SANE's airscan backend (Debian's sane-airscan) is missing, or
// no network of the test's own can be entered; nothing when it can, and
// the test then runs in that network.
[[nodiscard]] std::optional<std::string> WhyNoDriverlessScanners();

}  // namespace testsupport
