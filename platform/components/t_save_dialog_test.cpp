/*
 * Tests the save dialog through a scripted backend, so that runs need no user. It also tests the
 * Qt pieces directly: where StartDialogAt opens the file dialog for a given name, where
 * QtSaveDialog puts its window, and how NameFilters turns "description|pattern" pairs into Qt
 * filters. Several of these tests open real dialogs or change the current directory, and they
 * restore what they changed.
 */
#include "platform/components/t_save_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/components/qt_save_dialog.h"
#include "testsupport/scripted_save_dialogs.h"
#include "testsupport/temp_directory.h"

namespace platform {
namespace {

using testsupport::ScriptedSaveDialogs;

TEST(TSaveDialogTest, ARunGetsTheSettingsAndAConfirmedNameComesBack) {
  // Queues one confirmed answer and then one cancelled answer. The runs below take them in that
  // order, and every run is recorded in dialogs.runs.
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
  // A cancelled run leaves FileName as it was set before the run.
  EXPECT_EQ(dialog.FileName(), "*.exe");
  EXPECT_FALSE(dialog.Execute());  // nothing queued: not confirmed

  const std::string filter = "Portable Bitmap (*.pnm)|*.pnm|Executable (*.exe)|*.exe";
  // All three runs are recorded, including the one with nothing queued, and each shows the
  // settings at that moment. Bottom and Height stay at their default of 0 because they were never
  // set.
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

TEST(StartDialogAtTest, AFolderOpensWithNoNameAndARelativeNameIsTakenWhereScanTakesIt) {
  namespace fs = std::filesystem;
  const fs::path previous = fs::current_path();
  const fs::path here = testsupport::MakeTempDirectory("morvid-dialog-");
  fs::create_directories(here / "fresh");
  fs::create_directories(here / "last");
  // Relative names are resolved against the current directory, so the test moves into its own
  // temporary folder.
  fs::current_path(here);
  // Builds the OS/2-style spelling of that folder: "C:" followed by the path with its slashes
  // turned into backslashes.
  const std::string os2Here = "C:" + QString::fromStdString(here.string()).replace('/', '\\').toStdString();
  struct Row {
    const char* rule;
    std::string fileName;
    fs::path folder;
    std::string name;
  };
  const Row rows[] = {
      {"a folder with its closing backslash opens in it with no name", os2Here + "\\fresh\\", here / "fresh", ""},
      {"a folder named without it as well", os2Here + "\\fresh", here / "fresh", ""},
      {"a whole file name opens its folder with its name", os2Here + "\\fresh\\page.pnm", here / "fresh",
       "page.pnm"},
      {"a relative name is taken against the current directory, not the last folder", "page.pnm", here,
       "page.pnm"},
      {"a relative name with a folder too", "fresh\\page.pnm", here / "fresh", "page.pnm"},
      {"a pattern stays in the last folder", "*.exe", here / "last", "*.exe"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    QFileDialog dialog;
    // The non-native dialog is the one that holds a QLineEdit named "fileNameEdit", which the test
    // reads below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The third argument is the last folder used; in this table only a pattern opens there.
    StartDialogAt(dialog, row.fileName, QString::fromStdString((here / "last").string()));
    EXPECT_EQ(dialog.directory().absolutePath().toStdString(), row.folder.string());
    const auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text().toStdString(), row.name);
  }
  // Leaves the temporary folder before deleting it, and restores the directory the other tests
  // expect.
  fs::current_path(previous);
  fs::remove_all(here);
}

TEST(QtSaveDialogTest, OpensWithTheGivenHeightAndLowerEdge) {
  // Asks for a window 402 high whose lower edge stands 183 above the lower edge of the desktop.
  SaveDialogRun run{"Save Scan As...", "*.pnm", "Portable Bitmap (*.pnm)|*.pnm", 1, 183, 402};
  QRect shown;
  QRect desktop;
  // Runs inside the dialog's own loop, once it is on the screen.
  QTimer::singleShot(0, [&] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(window);
      if (dialog == nullptr || !dialog->isVisible()) continue;
      shown = dialog->frameGeometry();
      desktop = dialog->screen()->geometry();
      dialog->reject();
    }
  });
  QtSaveDialog backend;
  // A rejected dialog gives no name, so Run returns an empty optional.
  EXPECT_FALSE(backend.Run(run, nullptr));
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown.height(), 402);
  // Both bottoms are inclusive last pixels, so their difference is the gap between the window and
  // the desktop's lower edge.
  EXPECT_EQ(desktop.bottom() - shown.bottom(), 183);
}

TEST(NameFiltersTest, PairsBecomeQtFiltersShowingTheDescription) {
  // A description that lacks its pattern gets it appended in parentheses, as "Scripts" becomes
  // "Scripts (*.cmd)". Descriptions that already show it stay as they are, and an empty filter
  // string gives no filters.
  EXPECT_EQ(NameFilters("Portable Bitmap (*.pnm)|*.pnm|Any File (*.*)|*.*|Scripts|*.cmd"),
            (QStringList{"Portable Bitmap (*.pnm)", "Any File (*.*)", "Scripts (*.cmd)"}));
  EXPECT_TRUE(NameFilters("").isEmpty());
}

}  // namespace
}  // namespace platform
