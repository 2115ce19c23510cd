// A shown main window for tests, in a fresh current directory, with its
// message boxes and save dialog answered from queues.
#pragma once

#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

#include "testsupport/scripted_save_dialogs.h"
#include "testsupport/scripted_messages.h"
#include "testsupport/temp_directory.h"
#include "ui/form1.h"

namespace morvid {

class Form1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDirectory_ = std::filesystem::current_path();
    directory_ = testsupport::MakeTempDirectory("morvid_ui_");
    std::filesystem::current_path(directory_);
    form = std::make_unique<TForm1>();
  }

  void TearDown() override {
    form.reset();
    std::filesystem::current_path(previousDirectory_);
    std::filesystem::remove_all(directory_);
  }

  // Empties every edit field without running a handler, then shows the
  // window, so typing starts from nothing whatever start-up put there.
  void ShowEmpty() {
    for (platform::TEdit* field : form->findChildren<platform::TEdit*>()) field->SetText("");
    Show();
  }

  void Show() {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  // The directory this test may fill, as the host names it.
  [[nodiscard]] const std::filesystem::path& Directory() const noexcept { return directory_; }

  testsupport::ScriptedMessages messages;
  testsupport::ScriptedSaveDialogs dialogs;
  std::unique_ptr<TForm1> form;

 private:
  std::filesystem::path previousDirectory_;
  std::filesystem::path directory_;
};

}  // namespace morvid
