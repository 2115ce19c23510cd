// The main of every test that needs widgets: one application object for
// the whole run, on the offscreen platform unless another is asked for.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/components/t_application.h"
#include "testsupport/temp_directory.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Caches, such as the list of scanners found, in a folder of this run's
  // own: test programs run side by side, and each starts from none.
  const std::filesystem::path cache = testsupport::MakeTempDirectory("morvid_cache_");
  qputenv("XDG_CACHE_HOME", cache.c_str());
  int status = 0;
  {
    platform::TApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    status = RUN_ALL_TESTS();
  }
  std::filesystem::remove_all(cache);
  return status;
}
