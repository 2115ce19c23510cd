// Test support: a desktop of the test's own. An X server (Xvfb), a session
// bus that starts no services of its own, and on it, when asked, a real
// notification server (Debian's dunst) that records what it shows, as the
// text a screen reader is given: program, summary, body, icon, desktop entry.
//
//   testsupport::PrivateDesktop desktop(directory);
//   ASSERT_TRUE(desktop.Ready());
//   environment.Set("DISPLAY", desktop.Display());
//   environment.Set("DBUS_SESSION_BUS_ADDRESS", desktop.BusAddress());
//   ASSERT_TRUE(desktop.SetServer(PrivateDesktop::Server::Running));
//   ... desktop.WaitForShown(1, 30s) ... desktop.Shown()[0].summary
//
// Everything it started ends with the object, or with the test if it dies
// first.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class PrivateDesktop {
 public:
  // The programs it needs that are not installed, by name; empty when all are.
  [[nodiscard]] static std::string Missing();

  // Starts the X server and the bus, keeping their files in `directory`.
  explicit PrivateDesktop(const std::filesystem::path& directory);
  ~PrivateDesktop();
  PrivateDesktop(const PrivateDesktop&) = delete;
  PrivateDesktop& operator=(const PrivateDesktop&) = delete;

  // Both the X server and the bus came up.
  [[nodiscard]] bool Ready() const noexcept { return !display_.empty() && !busAddress_.empty(); }
  [[nodiscard]] const std::string& Display() const noexcept { return display_; }
  [[nodiscard]] const std::string& BusAddress() const noexcept { return busAddress_; }

  // None: no notification server on the bus. Running: one that answers.
  // Hung: one that owns the name and answers nothing (stopped).
  enum class Server { None, Running, Hung };
  // Puts the server in `state`; false when the bus did not show it within
  // ten seconds.
  [[nodiscard]] bool SetServer(Server state);

  struct Notification {
    std::string program;  // the application name it was sent with
    std::string summary;
    std::string body;
    std::string icon;  // the file the icon name was found as; empty when none
    std::string desktopEntry;
  };
  // What the server has shown, in order.
  [[nodiscard]] std::vector<Notification> Shown() const;
  // Waits until the server has shown `count` notifications; false after `limit`.
  [[nodiscard]] bool WaitForShown(std::size_t count, std::chrono::seconds limit) const;

 private:
  [[nodiscard]] bool NameOwned(bool owned) const;

  std::filesystem::path directory_;
  pid_t xServer_ = -1;
  pid_t bus_ = -1;
  pid_t server_ = -1;
  bool stopped_ = false;
  std::string display_;
  std::string busAddress_;
};

}  // namespace testsupport
