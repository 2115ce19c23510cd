// A shown main window whose entries would scan with SANE's test device.
#pragma once

#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os2_names.h"
#include "platform/session/terminal_sessions.h"
#include "testsupport/run_program.h"
#include "testsupport/scanimage_folder.h"
#include "ui/form1_fixture.h"
#include "ui/scan_end_text.h"

namespace morvid {

using testsupport::Os2;

// A request kept to be looked at, without the guard that the session
// holds until it has read its script.
inline void Record(std::vector<platform::SessionRequest>& requests, const platform::SessionRequest& request) {
  requests.push_back(request);
  requests.back().heldUntilRead.reset();
}

// Sessions as the program runs them without a window, each request
// recorded, so that a test can wait for every session it started to end.
class AwaitedSessions : public platform::SessionBackend {
 public:
  AwaitedSessions() : previous_(platform::SetSessionBackend(this)) {
    QObject::connect(&sessions_, &platform::TerminalSessions::Ended, [this](int) { ++ended_; });
  }
  ~AwaitedSessions() override { platform::SetSessionBackend(previous_); }
  AwaitedSessions(const AwaitedSessions&) = delete;
  AwaitedSessions& operator=(const AwaitedSessions&) = delete;

  platform::SessionStart Start(const platform::SessionRequest& request) override {
    Record(requests, request);
    platform::SessionStart start = sessions_.Start(request);
    if (start.started) ++started_;
    return start;
  }

  // False when a session still runs after half a minute.
  [[nodiscard]] bool AllEnded() {
    return QTest::qWaitFor([this] { return ended_ == started_; }, 30000);
  }

  std::vector<platform::SessionRequest> requests;

 private:
  platform::SessionBackend* previous_;
  platform::TerminalSessions sessions_{{{}, {MORVID_TEST_BIN_DIR}, std::chrono::seconds(10), TellScanEnd}};
  int started_ = 0;
  int ended_ = 0;
};

// Sessions recorded and never started, for tests that look only at what a
// Scan writes: a script that starts programs on their own (the viewer line's
// "start") leaves nothing a test could wait for.
class RecordedSessions : public platform::SessionBackend {
 public:
  RecordedSessions() : previous_(platform::SetSessionBackend(this)) {}
  ~RecordedSessions() override { platform::SetSessionBackend(previous_); }
  RecordedSessions(const RecordedSessions&) = delete;
  RecordedSessions& operator=(const RecordedSessions&) = delete;

  platform::SessionStart Start(const platform::SessionRequest& request) override {
    // Nothing will read the script: its guard goes at once.
    Record(requests, request);
    return {true};
  }

  std::vector<platform::SessionRequest> requests;

 private:
  platform::SessionBackend* previous_;
};

// A shown window whose entries would scan with SANE's test device: a
// directory holding scanimage.exe, a scanner name, a small area.
class ScanTest : public Form1Test {
 protected:
  void SetUp() override {
    Form1Test::SetUp();
    saneDir_ = testsupport::MakeScanimageFolder(Directory() / "sane bin");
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
    ASSERT_TRUE(sessions.AllEnded());
  }

  [[nodiscard]] std::filesystem::path Output() const { return Directory() / "out.pnm"; }
  [[nodiscard]] std::filesystem::path Script() const { return saneDir_ / "DoScan.cmd"; }
  [[nodiscard]] const std::filesystem::path& SaneDir() const { return saneDir_; }

  AwaitedSessions sessions;

 private:
  std::filesystem::path saneDir_;
};

}  // namespace morvid
