// The program: the application object, the message boxes on Qt, sessions
// in terminal windows, how each went in the desktop's notifications, the
// user's own folder for a start where no settings are, and the one main
// window, whose closing ends the run.
#include <csignal>
#include <exception>

#include "platform/components/qt_messages.h"
#include "platform/components/t_application.h"
#include "platform/dbus/desktop_notifications.h"
#include "platform/session/terminal_sessions.h"
#include "ui/form1.h"
#include "ui/scan_end_text.h"
#include "startup/user_folder.h"

int main(int argc, char** argv) {
  // A write past a file-size limit must fail like a full disk, with the
  // program's own message, instead of ending the program half way.
  std::signal(SIGXFSZ, SIG_IGN);
  // Left ignored by whoever started us, the kernel would reap the terminals
  // unseen, and every session would be taken for one that failed.
  std::signal(SIGCHLD, SIG_DFL);
  platform::TApplication application(argc, argv);
  platform::QtMessages messages;
  platform::SetMessageBackend(&messages);
  platform::DesktopNotifications notifications;
  platform::SetNotificationBackend(&notifications);
  platform::TerminalSessionsOptions sessionOptions = platform::DesktopSessionOptions();
  sessionOptions.tellEnd = morvid::TellScanEnd;
  sessionOptions.tellNotBegun = morvid::TellScanNotBegun;
  platform::TerminalSessions sessions(sessionOptions);
  platform::SetSessionBackend(&sessions);
  try {
    morvid::EnterUserFolderUnlessSettingsHere(sessionOptions.programDirectories);
    morvid::TForm1 form;
    form.show();
    return application.exec();
  } catch (const std::exception& error) {
    platform::ReportTopLevelException(error.what());
  } catch (...) {
    platform::ReportTopLevelException("Unknown exception");
  }
  return 1;
}
