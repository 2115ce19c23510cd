// A notification backend for tests: records every notification in order.
//
//   testsupport::RecordedNotifications notifications;   // installed while it lives
//   ... notifications.shown == std::vector<platform::Notification>{{"Scan done", "..."}}
#pragma once

#include <vector>

#include "platform/notifications.h"

namespace testsupport {

class RecordedNotifications : public platform::NotificationBackend {
 public:
  RecordedNotifications() : previous_(platform::SetNotificationBackend(this)) {}
  ~RecordedNotifications() override { platform::SetNotificationBackend(previous_); }
  RecordedNotifications(const RecordedNotifications&) = delete;
  RecordedNotifications& operator=(const RecordedNotifications&) = delete;

  void Notify(const platform::Notification& notification) override { shown.push_back(notification); }

  std::vector<platform::Notification> shown;

 private:
  platform::NotificationBackend* previous_;
};

}  // namespace testsupport
