/*
 * Chooses the icon name for a notification. The theme's name is used when a hicolor
 * "apps/morvid.png" exists under any generic data folder, or when the program's own picture is not
 * a file. Otherwise the picture's absolute path is used.
 */
#include "platform/dbus/notification_icon.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {
namespace {

const QString ThemeName = QStringLiteral("morvid");

bool ThemeHasIcon() {
  // Where the package puts it, and where a user's own installation would.
  for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    const QDir apps(data + QStringLiteral("/icons/hicolor"));
    // Every size folder is tried, whatever its name, so any one of them holding the icon is
    // enough.
    for (const QString& size : apps.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      if (QFileInfo::exists(apps.filePath(size + QStringLiteral("/apps/morvid.png")))) return true;
  }
  return false;
}

}  // namespace

QString NotificationIcon(const QString& ownPicture) {
  // A missing picture falls back to the theme name as well, since there is no path worth naming.
  if (ThemeHasIcon() || !QFileInfo(ownPicture).isFile()) return ThemeName;
  return QFileInfo(ownPicture).absoluteFilePath();
}

}  // namespace platform
