// Scans started close together, and the viewer's line, run through the
// real processor and SANE's test device: each Scan runs the script written
// for it, and the viewer is handed exactly the file the scan made.
#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "platform/folder_lock.h"
#include "testsupport/folder_lock_holder.h"
#include "testsupport/run_program.h"
#include "ui/scan_fixture.h"
#include "ui/scan_queue.h"

namespace morvid {
namespace {

namespace fs = std::filesystem;

using testsupport::ReadFile;

constexpr int Patience = 30000;  // ms, for what does happen

std::set<std::string> Names(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

// How the box of a scan that waited too long names this process as what
// holds the lock.
std::string HeldByThisProcess() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  const passwd* user = getpwuid(geteuid());
  return " (held by " + name + ", process " + std::to_string(getpid()) + ", user " +
         (user != nullptr ? user->pw_name : std::to_string(geteuid())) + ")";
}

class ScanSessionsTest : public ScanTest {
 protected:
  // The width in pixels that the test device gives `millimetres` at 100 dpi.
  int Width(int millimetres) {
    if (options_.empty())
      options_ = testsupport::RunProgram(SaneDir() / "scanimage.exe", {"-d", "test:0", "-A"}, Directory()).out;
    return testsupport::PixelsAlong(options_, "-l", "-x", 0, millimetres, 100);
  }

  // Waits for `count` sessions to have been started and to have ended.
  void AwaitSessions(std::size_t count) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return sessions.requests.size() == count; }, Patience));
    ASSERT_TRUE(sessions.AllEnded());
  }

  void ExpectImage(const fs::path& file, int millimetresWide) {
    const auto image = testsupport::ReadPnm(file);
    ASSERT_TRUE(image) << file;
    EXPECT_EQ(image->width, Width(millimetresWide)) << file;
    EXPECT_TRUE(image->complete) << file;
  }

 private:
  std::string options_;
};

TEST_F(ScanSessionsTest, TwoScansInOneWindowBackToBackEachMakeTheirOwnImage) {
  form->SaveAs->SetText(Os2(Directory() / "first.pnm"));
  form->DoScan->click();
  form->WEnd->SetText("60");
  form->SaveAs->SetText(Os2(Directory() / "second.pnm"));
  form->DoScan->click();
  AwaitSessions(2);
  EXPECT_TRUE(messages.events.empty()) << messages.events[0].text;
  ExpectImage(Directory() / "first.pnm", 100);
  ExpectImage(Directory() / "second.pnm", 60);
}

TEST_F(ScanSessionsTest, TwoWindowsInOneFolderBackToBackEachMakeTheirOwnImage) {
  // A second window as the desktop menu starts one: the same folder, the
  // same scanimage.exe.
  TForm1 second;
  second.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
  dialogs.Confirm(Os2(SaneDir() / "scanimage.exe"));
  second.saneBrowse->click();
  second.ScanName->SetText("test:0");
  second.Resdpi->SetText("100");
  second.WEnd->SetText("40");
  second.HEnd->SetText("50");
  second.SaveAs->SetText(Os2(Directory() / "second.pnm"));
  form->SaveAs->SetText(Os2(Directory() / "first.pnm"));

  form->DoScan->click();
  second.DoScan->click();
  AwaitSessions(2);
  EXPECT_TRUE(messages.events.empty()) << messages.events[0].text;
  ExpectImage(Directory() / "first.pnm", 100);
  ExpectImage(Directory() / "second.pnm", 40);
}

// Another Morvid holds the folder's lock: the Scan returns at once and
// writes nothing until the lock is let go.
TEST_F(ScanSessionsTest, AScanWaitsWhileAnotherProcessHoldsTheScriptFolder) {
  testsupport::FolderLockHolder held(SaneDir());
  ASSERT_TRUE(held.Taken());

  form->DoScan->click();
  EXPECT_TRUE(sessions.requests.empty());
  EXPECT_FALSE(fs::exists(Script()));
  EXPECT_TRUE(form->isEnabled());

  held.LetGo();
  AwaitSessions(1);
  EXPECT_TRUE(messages.events.empty()) << messages.events[0].text;
  ExpectImage(Output(), 100);
}

// A lock that is not let go within the limit drops that scan with a box;
// a later scan runs once the folder is free.
TEST_F(ScanSessionsTest, AWaitThatOutlastsItsLimitIsToldAndALaterScanRuns) {
  const std::string sane = Os2(SaneDir()) + "\\";
  platform::FolderLockAttempt held = platform::TryLockFolder(sane);
  ASSERT_TRUE(held.lock);
  ScanQueue queue(nullptr, std::chrono::milliseconds(300));
  const auto pending = [&](const std::string& line, const std::string& name) {
    return PendingScan{{Os2(Script()), {line}, false}, sane, true, Os2(Directory() / name)};
  };
  queue.Add(pending("SET SCAN=first", "first.pnm"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.events.empty(); }, Patience));
  EXPECT_EQ(messages.events[0].text,
            "File: " + Os2(Script()) + " is still in use by an earlier scan - press Scan again" + HeldByThisProcess());
  EXPECT_FALSE(queue.Waiting());
  EXPECT_FALSE(fs::exists(Script()));

  held.lock.reset();
  queue.Add(pending("SET SCAN=second", "second.pnm"));
  EXPECT_EQ(ReadFile(Script()), "SET SCAN=second\r\n");
  ASSERT_EQ(sessions.requests.size(), 1U);
  EXPECT_EQ(sessions.requests[0].outputFile, Os2(Directory() / "second.pnm"));
  ASSERT_TRUE(sessions.AllEnded());
  EXPECT_EQ(messages.events.size(), 1U);
}

// The user nobody tries the lock of the script's folder: while it may
// only read the folder it takes nothing, and Scan goes on at once, whatever
// kernel locks nobody holds; once it may write the folder it takes the
// lock, Scan waits, and the box names the holder; once it is killed, the
// lock it left holds nothing.
TEST_F(ScanSessionsTest, AnotherUsersLockHoldsScanOnlyWhileThatUserMayWriteTheFolderAndLives) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to try the lock as the user nobody";
  const fs::perms readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(Directory(), readable);
  fs::permissions(SaneDir(), readable);
  {
    const testsupport::FolderLockHolder held(SaneDir(), testsupport::Account{});
    ASSERT_TRUE(held.Started());
    ASSERT_FALSE(held.Taken());
    form->DoScan->click();
    EXPECT_EQ(sessions.requests.size(), 1U) << "Scan waited for a reader";
    AwaitSessions(1);
    EXPECT_TRUE(messages.events.empty()) << messages.events[0].text;
    ExpectImage(Output(), 100);
  }

  fs::permissions(SaneDir(), fs::perms::all);
  testsupport::FolderLockHolder held(SaneDir(), testsupport::Account{});
  ASSERT_TRUE(held.Taken());
  ScanQueue queue(nullptr, std::chrono::milliseconds(300));
  const std::string sane = Os2(SaneDir()) + "\\";
  queue.Add({{Os2(Script()), {"SET SCAN=held"}, false}, sane, true, Os2(Directory() / "held.pnm")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.events.empty(); }, Patience));
  const std::string holder = "holder, process " + std::to_string(held.Taker()) + ", user nobody";
  EXPECT_EQ(
      messages.events[0].text,
      "File: " + Os2(Script()) + " is still in use by an earlier scan - press Scan again (held by " + holder + ")");
  EXPECT_EQ(sessions.requests.size(), 1U);
  EXPECT_NE(ReadFile(Script()), "SET SCAN=held\r\n");

  held.Kill();
  queue.Add({{Os2(Script()), {"SET SCAN=after"}, false}, sane, true, Os2(Directory() / "after.pnm")});
  EXPECT_EQ(ReadFile(Script()), "SET SCAN=after\r\n");
  EXPECT_EQ(sessions.requests.size(), 2U);
  ASSERT_TRUE(sessions.AllEnded());
}

TEST_F(ScanSessionsTest, TheViewerIsHandedExactlyTheFileTheScanMade) {
  const fs::path viewerFolder = Directory() / "viewer";
  fs::create_directory(viewerFolder);
  const fs::path record = viewerFolder / "handed";
  std::ofstream(viewerFolder / "PMVIEW.EXE") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string()
                                             << ".new' && mv '" << record.string() << ".new' '" << record.string()
                                             << "'\n";
  fs::permissions(viewerFolder / "PMVIEW.EXE", fs::perms::owner_all);
  dialogs.Confirm(Os2(viewerFolder / "PMVIEW.EXE"));
  form->PMViewBrowse->click();
  form->PMView->setChecked(true);
  const fs::path images = Directory() / "images";
  fs::create_directory(images);

  std::size_t scans = 0;
  for (const std::string name : {"page  1.pnm", "a >b.pnm"}) {
    SCOPED_TRACE(name);
    fs::remove(record);
    form->SaveAs->SetText(Os2(images / name));
    form->DoScan->click();
    AwaitSessions(++scans);
    EXPECT_TRUE(messages.events.empty()) << messages.events[0].text;
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(record); }, Patience)) << "the viewer was not started";
    EXPECT_EQ(ReadFile(record), (images / name).string() + "\n/sho\n");
    EXPECT_EQ(Names(images), std::set<std::string>{name});
    ExpectImage(images / name, 100);
    fs::remove(images / name);
  }
}

}  // namespace
}  // namespace morvid

namespace morvid {
namespace {

std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// The resident memory in kB, from the kernel's own count.
long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return -1;
}

// Many Scans in one window, each run to its end by the real processor:
// nothing a Scan opens or takes stays behind it.
TEST_F(ScanSessionsTest, ManyScansInOneWindowLeaveDescriptorsAndMemoryFlat) {
  constexpr std::size_t Warmup = 20;
  constexpr std::size_t Scans = 120;
  form->WEnd->SetText("10");
  form->HEnd->SetText("10");
  std::size_t descriptors = 0;
  long memory = 0;
  for (std::size_t scan = 1; scan <= Scans; ++scan) {
    form->SaveAs->SetText(Os2(Directory() / ("page" + std::to_string(scan) + ".pnm")));
    form->DoScan->click();
    AwaitSessions(scan);
    if (scan == Warmup) {
      descriptors = OpenDescriptors();
      memory = ResidentKilobytes();
    }
  }
  EXPECT_TRUE(messages.events.empty()) << messages.events[0].text;
  EXPECT_EQ(OpenDescriptors(), descriptors);
#ifndef __SANITIZE_ADDRESS__
  // Allocators keep some slack; a leak of a request, a notifier or a
  // report per Scan would pass this by far over a hundred Scans. Under
  // AddressSanitizer freed memory is held back on purpose, and its leak
  // check stands in for this.
  EXPECT_LT(ResidentKilobytes() - memory, 2048) << "kB grown over " << Scans - Warmup << " Scans";
#else
  (void)memory;
#endif
}

}  // namespace
}  // namespace morvid
