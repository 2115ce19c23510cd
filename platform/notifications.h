// Desktop notifications, reached through one replaceable backend as message
// boxes are, so that code without a desktop can send them and tests can
// record them.
//
//   platform::Notify({"Scan done", "C:\\scans\\page.pnm: 4.7 MB, 2244 x 2126 pixels, colour"});
//
// A notification is told and forgotten: Notify returns at once, never
// waits for the desktop, and a desktop that shows none is no failure.
#pragma once

#include <string>

namespace platform {

struct Notification {
  std::string summary;  // one short line
  std::string body;     // plain text, lines ended by '\n'
  bool operator==(const Notification&) const = default;
};

class NotificationBackend {
 public:
  virtual ~NotificationBackend() = default;
  virtual void Notify(const Notification& notification) = 0;
};

// Installs the backend that Notify uses; returns the one it replaces. With
// none installed nothing is sent.
NotificationBackend* SetNotificationBackend(NotificationBackend* backend) noexcept;

void Notify(const Notification& notification);

}  // namespace platform
