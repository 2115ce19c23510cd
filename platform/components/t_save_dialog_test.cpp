#include "platform/components/t_save_dialog.h"

#include <gtest/gtest.h>

#include "platform/components/qt_save_dialog.h"
#include "platform/components/scripted_save_dialogs.h"

namespace platform {
namespace {

TEST(TSaveDialogTest, ARunGetsTheSettingsAndAConfirmedNameComesBack) {
  ScriptedSaveDialogs dialogs;
  dialogs.Confirm("C:\\SCANS\\page1.pnm");
  dialogs.Cancel();
  TSaveDialog dialog;
  dialog.SetFilter("Portable Bitmap (*.pnm)|*.pnm|Executable (*.exe)|*.exe");
  dialog.SetTitle("Save Scan As...");
  dialog.SetFileName("C:\\SCANS\\");
  dialog.SetFilterIndex(1);

  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "C:\\SCANS\\page1.pnm");
  dialog.SetFileName("*.exe");
  dialog.SetFilterIndex(2);
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "*.exe");
  EXPECT_FALSE(dialog.Execute());  // nothing queued: not confirmed

  const std::string filter = "Portable Bitmap (*.pnm)|*.pnm|Executable (*.exe)|*.exe";
  EXPECT_EQ(dialogs.runs, (std::vector<SaveDialogRun>{{"Save Scan As...", "C:\\SCANS\\", filter, 1},
                                                       {"Save Scan As...", "*.exe", filter, 2},
                                                       {"Save Scan As...", "*.exe", filter, 2}}));
}

TEST(TSaveDialogTest, IsNeverOnScreenItself) {
  QWidget window;
  auto* dialog = new TSaveDialog(&window);
  window.show();
  EXPECT_FALSE(dialog->isVisible());
}

TEST(NameFiltersTest, PairsBecomeQtFiltersShowingTheDescription) {
  EXPECT_EQ(NameFilters("Portable Bitmap (*.pnm)|*.pnm|Any File (*.*)|*.*|Scripts|*.cmd"),
            (QStringList{"Portable Bitmap (*.pnm)", "Any File (*.*)", "Scripts (*.cmd)"}));
  EXPECT_TRUE(NameFilters("").isEmpty());
}

}  // namespace
}  // namespace platform
