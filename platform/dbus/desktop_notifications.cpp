#include "platform/dbus/desktop_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>
#include <string_view>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/dbus/notification_icon.h"

namespace platform {
namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
// The program's name as its desktop entry is installed.
const QString ProgramName = QStringLiteral("morvid");
// A server answers at once; one that does not is not waited for longer.
constexpr int AnswerLimitMilliseconds = 5000;

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// "0" is the usual way to say no.
bool TurnedOff() {
  const char* value = std::getenv("MORVID_NO_NOTIFICATIONS");
  return IsSet("MORVID_NO_NOTIFICATIONS") && std::string_view(value) != "0";
}

// Without an address, D-Bus takes the login's own bus in its runtime
// folder, and without that it would start a bus of its own: a notification
// is not worth that.
bool SessionBusNamed() {
  if (IsSet("DBUS_SESSION_BUS_ADDRESS")) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime != nullptr && *runtime == '/' && access((std::string(runtime) + "/bus").c_str(), F_OK) == 0;
}

QDBusMessage Call(const QString& method) { return QDBusMessage::createMethodCall(Service, Path, Interface, method); }

}  // namespace

void DesktopNotifications::Notify(const Notification& notification) {
  QDBusConnection bus = TurnedOff() || !SessionBusNamed()
                            ? QDBusConnection(QString())
                            : QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    emit Told(false);
    return;
  }
  // A server that takes markup in the body would read a file name's "&" or
  // "<" as markup: it gets them escaped, a server without markup as they are.
  auto* capabilities = new QDBusPendingCallWatcher(bus.asyncCall(Call("GetCapabilities"), AnswerLimitMilliseconds), this);
  connect(capabilities, &QDBusPendingCallWatcher::finished, this, [this, notification](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<QStringList> reply = *call;
    if (reply.isError()) {
      emit Told(false);
      return;
    }
    Send(notification, reply.value().contains(QStringLiteral("body-markup")));
  });
}

void DesktopNotifications::Send(const Notification& notification, bool markup) {
  const QString body = QString::fromStdString(notification.body);
  QDBusMessage message = Call(QStringLiteral("Notify"));
  message << QStringLiteral("Morvid") << 0U << NotificationIcon(QStringLiteral(MORVID_OWN_ICON))
          << QString::fromStdString(notification.summary)
          << (markup ? body.toHtmlEscaped() : body) << QStringList()
          << QVariantMap{{QStringLiteral("desktop-entry"), ProgramName}} << -1;
  auto* sent = new QDBusPendingCallWatcher(
      QDBusConnection::sessionBus().asyncCall(message, AnswerLimitMilliseconds), this);
  connect(sent, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    emit Told(!call->isError());
  });
}

}  // namespace platform
