// The main of every test that needs widgets: one application object for
// the whole run, on the offscreen platform unless another is asked for.
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "platform/components/t_application.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  platform::TApplication application(argc, argv);
  // Caches such as the list of scanners found go to a folder of the tests'.
  QStandardPaths::setTestModeEnabled(true);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
