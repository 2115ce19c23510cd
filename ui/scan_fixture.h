// A shown main window whose entries would scan with SANE's test device.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/os2_names.h"
#include "platform/session/session.h"
#include "testsupport/run_program.h"
#include "ui/form1_fixture.h"

namespace morvid {

using testsupport::Os2;

// A shown window whose entries would scan with SANE's test device: a
// directory holding scanimage.exe, a scanner name, a small area. Sessions
// run without a window, so a test can wait for them to end.
class ScanTest : public Form1Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    Form1Test::SetUp();
    saneDir_ = Directory() / "sane bin";
    std::filesystem::create_directories(saneDir_);
    std::filesystem::create_symlink(std::filesystem::path(MORVID_TEST_BIN_DIR) / "scanimage.exe", saneDir_ / "scanimage.exe");
    Show();
    dialogs.Confirm(Os2(saneDir_ / "scanimage.exe"));
    form->saneBrowse->click();
    form->ScanName->SetText("test:0");
    form->Resdpi->SetText("100");
    form->WEnd->SetText("100");
    form->HEnd->SetText("50");
    form->SaveAs->SetText(Os2(Output()));
  }

  void Scan() {
    form->DoScan->click();
    platform::WaitForLastSession();
  }

  [[nodiscard]] std::filesystem::path Output() const { return Directory() / "out.pnm"; }
  [[nodiscard]] std::filesystem::path Script() const { return saneDir_ / "DoScan.cmd"; }
  [[nodiscard]] const std::filesystem::path& SaneDir() const { return saneDir_; }

 private:
  std::filesystem::path saneDir_;
};

}  // namespace morvid
