// A test program: one start of Morvid as the program makes it (the user's
// own folder prepared when the start folder holds no settings, then the
// window made from the settings) without a message loop, and, when a
// scanner name is given, an Exit that saves it. Messages go to standard
// error. The settings crash tests run it under a tracer that kills it.
//
//   settings_save_probe PROGRAM_DIRECTORY [SCANNER_NAME]
#include <csignal>

#include <QByteArray>

#include "platform/components/t_application.h"
#include "ui/form1.h"
#include "startup/user_folder.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::signal(SIGXFSZ, SIG_IGN);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  platform::TApplication application(argc, argv);
  morvid::EnterUserFolderUnlessSettingsHere({argv[1]});
  morvid::TForm1 form;
  form.show();
  if (argc > 2) {
    form.ScanName->SetText(argv[2]);
    form.SaveDetails->setChecked(true);
    form.DoExit->click();
  }
  return 0;
}
