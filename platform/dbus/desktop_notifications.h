// The notification backend of the desktop: the freedesktop notification
// service (org.freedesktop.Notifications) on the session bus, whose
// server shows the notification and hands it to screen readers.
//
//   platform::DesktopNotifications notifications;
//   platform::SetNotificationBackend(&notifications);
//
// Each notification carries the program's desktop entry ("morvid"), by
// which servers group it and name its program, and its icon
// (notification_icon.h). Nothing
// waits on the bus: whether a server is there is asked, and the
// notification sent, in calls answered in the event loop. Where no session
// bus is named, or the user turned notifications off (the environment's
// MORVID_NO_NOTIFICATIONS, neither empty nor "0"), nothing is sent at all; a bus
// without a server, or a server that does not answer in time, leaves it
// at that.
#pragma once

#include <QObject>

#include "platform/notifications.h"

namespace platform {

class DesktopNotifications : public QObject, public NotificationBackend {
  Q_OBJECT

 public:
  explicit DesktopNotifications(QObject* parent = nullptr) : QObject(parent) {}

  void Notify(const Notification& notification) override;

 signals:
  // A notification has been settled: taken by the server (shown), or not
  // sent or not taken.
  void Told(bool shown);

 private:
  void Send(const Notification& notification, bool markup);
};

}  // namespace platform
