// The icon a notification names, against the desktop's data folders as the
// environment gives them: a folder with Morvid's icon installed, and one
// without.
#include "platform/dbus/notification_icon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testsupport/scoped_environment.h"
#include "testsupport/temp_directory.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(NotificationIcon, TheThemesNameWhereItIsInstalledElseTheOwnPicture) {
  const fs::path directory = testsupport::MakeTempDirectory("morvid_icon_");
  const fs::path picture = directory / "morvid-48.png";
  // Both the picture and the installed icon are written with placeholder bytes. The code only
  // tests whether the files exist, not their contents.
  std::ofstream(picture) << "png";
  const fs::path installed = directory / "installed";
  // This is the layout that ThemeHasIcon searches: icons/hicolor, then a size folder, then
  // apps/morvid.png.
  fs::create_directories(installed / "icons/hicolor/48x48/apps");
  std::ofstream(installed / "icons/hicolor/48x48/apps/morvid.png") << "png";
  struct Row {
    const char* rule;
    fs::path dataFolder;
    fs::path ownPicture;
    QString icon;
  };
  const Row rows[] = {
      {"installed: the theme has it", installed, picture, QStringLiteral("morvid")},
      {"from the build tree: the picture's path", directory / "empty", picture,
       QString::fromStdString(picture.string())},
      {"neither: the name, which a server may still find", directory / "empty", directory / "missing.png",
       QStringLiteral("morvid")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    testsupport::ScopedEnvironment environment;
    // XDG_DATA_DIRS names only the row's folder, and XDG_DATA_HOME names a folder that does not
    // exist. The generic data locations that are searched therefore hold the icon only in the
    // "installed" row.
    environment.Set("XDG_DATA_DIRS", row.dataFolder.string());
    environment.Set("XDG_DATA_HOME", (directory / "home").string());
    // The second row expects the absolute path, which picture already is because it is built from
    // the temporary directory.
    EXPECT_EQ(NotificationIcon(QString::fromStdString(row.ownPicture.string())), row.icon);
  }
  fs::remove_all(directory);
}

}  // namespace
}  // namespace platform
