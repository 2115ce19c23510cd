// The icon a notification names: Morvid's name in the icon theme where the
// desktop's data folders hold it (the installed program), else the picture
// of the program's own sources, which a server shows from its path (a
// program run from its build tree, whose icon no theme has).
//
//   NotificationIcon("/src/packaging/icons/morvid-48.png")
//     == "morvid"                                   // installed
//     == "/src/packaging/icons/morvid-48.png"       // from the build tree
#pragma once

#include <QString>

namespace platform {

[[nodiscard]] QString NotificationIcon(const QString& ownPicture);

}  // namespace platform
