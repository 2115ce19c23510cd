// Failing disks, damaged settings and hostile texts: each gives a clear
// message or is taken as plain text, and nothing runs but scanimage.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "settings/settings_file.h"
#include "testsupport/run_program.h"
#include "testsupport/scanimage_folder.h"
#include "testsupport/without_privileges.h"
#include "ui/scan_fixture.h"

namespace morvid {
namespace {

namespace fs = std::filesystem;

using platform::MessageButtons;
using platform::MessageKind;
using Event = testsupport::ScriptedMessages::Event;

// Every name below `directory`, relative to it.
std::set<std::string> Tree(const fs::path& directory) {
  // Collects every path below the directory, recursing, as text relative to it, so "sane
  // bin/scanimage.exe" stands for a file inside "sane bin". A set makes the comparisons below
  // ignore the order the iterator walks in.
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(directory))
    names.insert(entry.path().lexically_relative(directory).string());
  return names;
}

TEST_F(ScanTest, ReadOnlyScanimageDirectoryIsTold) {
  // Leaves read and search but not write on the folder of scanimage.exe, so writing DoScan.cmd
  // there must fail.
  fs::permissions(SaneDir(), fs::perms::owner_read | fs::perms::owner_exec);
  {
    // The click happens only while `unprivileged` is alive; the assert stops the test if
    // `Active()` is false.
    testsupport::WithoutPrivileges unprivileged;
    ASSERT_TRUE(unprivileged.Active());
    form->DoScan->click();
  }
  // Write access comes back before any check, so an assert that returns early still leaves the
  // folder writable.
  fs::permissions(SaneDir(), fs::perms::owner_all);
  // The message joins the script's name, in its OS/2 form, with the system's text for the failed
  // write.
  const Event told{"File: " + Os2(SaneDir()) + "\\DoScan.cmd could not be written: Permission denied",
                   MessageKind::Error, MessageButtons::Ok};
  EXPECT_EQ(messages.events, std::vector{told});
  EXPECT_FALSE(fs::exists(Script()));
}

// A disk with no room left for the script: the box says so.
TEST_F(ScanTest, AScriptThatDoesNotFitIsToldWithWhy) {
  // Mounts a 16 KiB tmpfs over the fixture's folder; where mounting is not allowed, the test is
  // skipped and the reason is shown.
  if (mount("morvid", SaneDir().c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "no small tmpfs here (mount: " << std::strerror(errno) << ")";
  }
  // The mount hides the folder the fixture made, so scanimage.exe is put into the small disk
  // again.
  testsupport::MakeScanimageFolder(SaneDir());
  // 64 KiB cannot fit in 16 KiB: the write stops once the disk is full, so no room is left for the
  // script.
  std::ofstream(SaneDir() / "filler", std::ios::binary) << std::string(64 * 1024, 'x');
  form->DoScan->click();
  // Read while the tmpfs is still mounted; after the detach, the path shows the directory beneath
  // it again.
  const bool written = fs::exists(Script());
  // A lazy detach succeeds even while something still holds a file open on the mount.
  umount2(SaneDir().c_str(), MNT_DETACH);
  const Event told{"File: " + Os2(SaneDir()) + "\\DoScan.cmd could not be written: No space left on device",
                   MessageKind::Error, MessageButtons::Ok};
  EXPECT_EQ(messages.events, std::vector{told});
  EXPECT_FALSE(written);
}

// Nothing could start cmd.exe: the box says why after what it has always said.
TEST_F(ScanTest, ASessionThatCannotStartIsToldWithWhy) {
  const fs::path empty = Directory() / "no programs";
  fs::create_directory(empty);
  // Built like the fixture's sessions, but with an empty directory where the test's program
  // directory stands, so cmd.exe is nowhere to be found.
  platform::TerminalSessions nowhere({{}, {empty.string()}, std::chrono::seconds(10), {}});
  // `SetSessionBackend` hands back the backend it replaces, which is put back right after the
  // click so the fixture's own backend is current again.
  platform::SessionBackend* const previous = platform::SetSessionBackend(&nowhere);
  form->DoScan->click();
  platform::SetSessionBackend(previous);
  // The part before ": " names the program and the script; the part after it is the backend's
  // reason.
  const Event told{"cmd.exe could not be started on " + Os2(SaneDir()) +
                       "\\DoScan.cmd: cmd.exe was not found in " + empty.string(),
                   MessageKind::Error, MessageButtons::Ok};
  EXPECT_EQ(messages.events, std::vector{told});
}

TEST_F(ScanTest, ReadOnlySettingsDirectoryAtExitIsToldAndTheWindowStillCloses) {
  // The settings file is written into this directory at Exit; read-only, the write must fail.
  fs::permissions(Directory(), fs::perms::owner_read | fs::perms::owner_exec);
  {
    testsupport::WithoutPrivileges unprivileged;
    ASSERT_TRUE(unprivileged.Active());
    form->DoExit->click();
  }
  fs::permissions(Directory(), fs::perms::owner_all);
  // Expected are two Information boxes: the recorded "<alarm>" event, then the notice. Exit goes
  // on and closes the window anyway.
  const std::vector<Event> told = {
      {"<alarm>", MessageKind::Information, MessageButtons::Ok},
      {"File: SETTINGS.MVD could not be opened or created", MessageKind::Information, MessageButtons::Ok},
  };
  EXPECT_EQ(messages.events, told);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(ScanTest, UnreadableSettingsFileIsToldAtStartAndFillsNothing) {
  // A real, readable record comes first, so a start-up that read it would show "kept" in the
  // scanner field.
  TScanDetails details;
  details.ScannerName = "kept";
  ASSERT_EQ(WriteSettings(details, Os2(Directory()) + "\\").failed, platform::FileStartWrite::Failed::Nothing);
  // With no permissions at all, opening fails even though the file exists.
  fs::permissions(Directory() / "Settings.Mvd", fs::perms::none);
  // Drops the fixture's own events, so only those of the new form's start-up are compared.
  messages.events.clear();
  {
    testsupport::WithoutPrivileges unprivileged;
    ASSERT_TRUE(unprivileged.Active());
    form = std::make_unique<TForm1>();
  }
  const std::vector<Event> told = {
      {"<alarm>", MessageKind::Information, MessageButtons::Ok},
      {"File: SETTINGS.Mvd could not be opened", MessageKind::Information, MessageButtons::Ok},
  };
  EXPECT_EQ(messages.events, told);
  // Neither the field nor the values take anything from the file, not even part of it.
  EXPECT_EQ(form->ScanName->Text(), "");
  EXPECT_TRUE(form->Values().ScanDetails.ScannerName.Empty());
}

TEST_F(ScanTest, AScannerNameTheFieldCannotTakeWholeIsRefusedWithWhatToTypeInstead) {
  struct Row {
    const char* rule;
    std::string typed;
    std::string told;
  };
  // The first name is 6 + 14 + 2 = 22 characters. The second is 21, so it is also refused, and its
  // message also offers the backend's bare name. The third is over 20 as well, but it gets the
  // message about blanks instead of the one about length.
  const Row rows[] = {
      {"past its 20 characters", "test:0" + std::string(14, 'x') + "yz",
       "Scanner name longer than 20 characters - choose the scanner in the list under the field (press Down there), "
       "or use a SANE alias of at most 20 characters"},
      {"a USB name past 20: the backend's bare name first", "epson2:libusb:001:004",
       "Scanner name longer than 20 characters - choose the scanner in the list under the field (press Down there), "
       "or enter epson2 for the backend's first scanner, or use a SANE alias of at most 20 characters"},
      {"a discovered airscan name, whose blanks no alias can hold", "airscan:e0:Brother MFC-L2750DW series",
       "Scanner name has blanks, which a SANE alias cannot hold - choose the scanner in the list under the field "
       "(press Down there), or enter airscan for the backend's first scanner, or give the device a short name in "
       "airscan.conf's [devices] section"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    messages.events.clear();
    form->ScanName->selectAll();
    QTest::keyClicks(form->ScanName, QString::fromStdString(row.typed));
    // The field shows the whole typed text, while the values keep only its first 20 characters.
    // The check must therefore look at the field's text, which is why the handler passes
    // `ScanName->Text()` separately.
    EXPECT_EQ(form->ScanName->Text(), row.typed);
    EXPECT_EQ(form->Values().ScanDetails.ScannerName.View(), row.typed.substr(0, 20));
    // No session is started, so `AllEnded` returns at once, with none started and none ended.
    Scan();
    EXPECT_EQ(messages.events, std::vector<Event>({{row.told, MessageKind::Error, MessageButtons::Ok}}));
    EXPECT_FALSE(fs::exists(Script()));
  }
}

// A settings file as anyone may hand it over: every text that reaches the
// script is refused at Scan, naming its entry, when it would add a line,
// talk to the terminal or add an option; nothing runs, nothing is written.
TEST_F(ScanTest, HostileSettingsTextsAreRefusedAndNothingRuns) {
  // A file that the ", -o" row would overwrite if its words reached scanimage; its content is
  // checked at the end.
  const fs::path holiday = Directory() / "holiday.pnm";
  std::ofstream(holiday) << "summer";
  // If a line end let this command into the script, a file named "ran" would appear; the final
  // tree shows that none did.
  const std::string touch = " C:\\usr\\bin\\touch " + Os2(Directory() / "ran");
  const std::string here = Os2(Directory()) + "\\";
  // A scanimage folder whose name holds an escape sequence and a bell, both control characters.
  const fs::path oddSane = testsupport::MakeScanimageFolder(Directory() / "sa\x1b]2;owned\x07ne");
  const std::string pmview = Os2(fs::path(MORVID_TEST_BIN_DIR) / "pmview.exe");
  // The tail shared by the three rows whose text would split into several words or start a
  // redirection.
  constexpr std::string_view oneWord =
      " must be one word: no blanks or '\"', and no '-', '<', '>' or '2>' at its start";
  struct Row {
    std::string rule;
    std::function<void(TScanDetails&)> change;
    std::string typedName;  // the output file name typed behind the kept directory
    std::string message;
  };
  const Row rows[] = {
      {"CR LF in the resolution", [&](TScanDetails& d) { d.Resolution = "100\r\n" + touch; }, "out.pnm",
       "Scan Resolution holds a control character - enter it again"},
      {"a lone LF in the speed", [&](TScanDetails& d) { d.ScannerSpeed = "1\n" + touch; }, "out.pnm",
       "Scanner speed holds a control character - enter it again"},
      {"an escape sequence in the scanner name", [](TScanDetails& d) { d.ScannerName = "test:0\x1b]2;owned\x07"; },
       "out.pnm", "Scanner name holds a control character - enter it again"},
      {"CR LF in the kept output directory", [&](TScanDetails& d) { d.OutputDir = here + "\r\n" + touch + "\r\n"; },
       "out.pnm", "Filename to save scan to holds a control character - enter it again"},
      {"a line end in the viewer's path", [&](TScanDetails& d) { d.PMViewPath = pmview + "\r\n" + touch; },
       "out.pnm", "Path to PMView holds a control character - browse for it again"},
      {"an escape in the directory of scanimage.exe",
       [&](TScanDetails& d) { d.ScanimagePath = Os2(oddSane / "scanimage.exe"); }, "out.pnm",
       "Path to scanimage.exe holds a control character - browse for it again"},
      {"a resolution that names another output file",
       [&](TScanDetails& d) { d.Resolution = "75 -o " + Os2(holiday); }, "out.pnm",
       "Scan Resolution" + std::string(oneWord)},
      {"a scanner name of several words", [](TScanDetails& d) { d.ScannerName = "test:0 -o x.pnm"; }, "out.pnm",
       "Scanner name" + std::string(oneWord)},
      {"a written speed that redirects", [](TScanDetails& d) { d.ScannerSpeed = "2>x"; }, "out.pnm",
       "Scanner speed" + std::string(oneWord)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    TScanDetails details;
    details.ScannerName = "test:0";
    details.ScannerSpeed = "0";
    details.ScanimagePath = Os2(SaneDir() / "scanimage.exe");
    details.Resolution = "100";
    details.OutputDir = here;
    details.PMViewPath = pmview;
    // Every row starts from the same valid entries and spoils just one of them, so its message is
    // the only one expected.
    row.change(details);
    ASSERT_EQ(WriteSettings(details, here).failed, platform::FileStartWrite::Failed::Nothing);
    // A new form reads the settings file just written for this row.
    form = std::make_unique<TForm1>();
    Show();
    form->SaveAs->SetText(form->SaveAs->Text() + row.typedName);
    // Checks the viewer box, so the viewer's path is part of the entries checked; the row with a
    // line end in the viewer's path needs it.
    form->PMView->setChecked(true);
    messages.events.clear();
    Scan();
    EXPECT_EQ(messages.events, std::vector<Event>({{row.message, MessageKind::Error, MessageButtons::Ok}}));
    EXPECT_FALSE(fs::exists(Script()));
    // A script in the oddly named folder would show that its path had been used.
    EXPECT_FALSE(fs::exists(oddSane / "DoScan.cmd"));
  }
  EXPECT_EQ(testsupport::ReadFile(holiday), "summer");
  // Nothing beyond the two folders, their programs, the settings file and the untouched
  // holiday.pnm: no "ran", no out.pnm and no DoScan.cmd anywhere.
  const std::set<std::string> expected = {"sane bin", "sane bin/scanimage.exe", "Settings.Mvd", "holiday.pnm",
                                          oddSane.filename().string(),
                                          oddSane.filename().string() + "/scanimage.exe"};
  EXPECT_EQ(Tree(Directory()), expected);
}

// The processor drops the blanks that end the redirection's target, so the
// question must look at the name without them.
TEST_F(ScanTest, TrailingBlankInTheOutputNameStillAsksBeforeOverwriting) {
  std::ofstream(Output()) << "old";
  // Two blanks after the name of an existing file; the handler cuts them off before it asks.
  form->SaveAs->SetText(Os2(Output()) + "  ");
  // No first: the question must name the file without blanks, and the old content must stay.
  messages.Answer(platform::MessageResult::No);
  Scan();
  const std::string name = Os2(Output());
  const Event asked{"File: " + name + " already exists. Overwrite File: " + name + "?", MessageKind::Confirmation,
                    MessageButtons::YesNo};
  EXPECT_EQ(messages.events, std::vector{asked});
  EXPECT_EQ(testsupport::ReadFile(Output()), "old");

  // Yes then lets the scan replace it, under the name without blanks.
  messages.Answer(platform::MessageResult::Yes);
  Scan();
  EXPECT_TRUE(testsupport::ReadPnm(Output()));
  EXPECT_FALSE(fs::exists(Directory() / "out.pnm  "));
}

TEST_F(ScanTest, LinkNamedDoScanCmdIsReplacedAndItsTargetKept) {
  const fs::path victim = Directory() / "precious.txt";
  std::ofstream(victim) << "keep me";
  // DoScan.cmd is a symbolic link to another file before the scan.
  fs::create_symlink(victim, Script());
  Scan();
  EXPECT_TRUE(messages.events.empty());
  EXPECT_EQ(testsupport::ReadFile(victim), "keep me");
  // `symlink_status` does not follow links: the script's path now holds a regular file, and the
  // link's target still holds its own text.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Script())));
  EXPECT_TRUE(testsupport::ReadPnm(Output()));
}

// Lets a reader that a FIFO holds go after a time limit, so that a test of
// code that waits on it fails instead of hanging.
class FifoRelease {
 public:
  // The thread owns a moved copy of the path. It waits up to ten seconds for `done_`, and returns
  // as soon as the destructor sets it.
  explicit FifoRelease(fs::path fifo)
      : thread_([this, fifo = std::move(fifo)] {
          std::unique_lock lock(guard_);
          if (ended_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) return;
          // On Linux, opening a FIFO read-write does not block. The open gives a reader that is
          // blocked in its own open a writer, and closing it at once gives that reader end of
          // file. O_CLOEXEC keeps the descriptor out of child programs.
          const int other = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
          if (other >= 0) ::close(other);
        }) {}
  // `done_` is set under the lock, so the waiting thread's predicate cannot miss it; join keeps
  // the thread from outliving the members it uses.
  ~FifoRelease() {
    {
      const std::lock_guard lock(guard_);
      done_ = true;
    }
    ended_.notify_one();
    thread_.join();
  }
  FifoRelease(const FifoRelease&) = delete;
  FifoRelease& operator=(const FifoRelease&) = delete;

 private:
  std::mutex guard_;
  std::condition_variable ended_;
  bool done_ = false;
  // Declared last so that the mutex, the condition and the flag exist before the thread that uses
  // them starts.
  std::thread thread_;
};

TEST_F(ScanTest, FifoNamedSettingsMvdIsToldAndStartUpGoesOn) {
  const fs::path fifo = Directory() / "Settings.Mvd";
  // A FIFO where start-up looks for the settings file; a plain open of it would wait for a writer.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  messages.events.clear();
  {
    FifoRelease release(fifo);
    // Constructed inside the release's scope, so a start-up that waits on the FIFO is freed after
    // ten seconds.
    form = std::make_unique<TForm1>();
  }
  const std::vector<Event> told = {
      {"<alarm>", MessageKind::Information, MessageButtons::Ok},
      {"File: SETTINGS.Mvd could not be opened", MessageKind::Information, MessageButtons::Ok},
  };
  EXPECT_EQ(messages.events, told);
  // Showing the window afterwards shows that start-up went on past the failed read.
  Show();
}

// People link the settings file to keep one for several places on purpose.
TEST_F(ScanTest, SettingsFileThatIsALinkIsWrittenThrough) {
  fs::create_directories(Directory() / "shared");
  const fs::path kept = Directory() / "shared" / "Settings.Mvd";
  TScanDetails old;
  old.ScannerName = "old";
  // Writes the real record into "shared", holding "old", then links the usual name to it.
  ASSERT_EQ(WriteSettings(old, Os2(kept.parent_path()) + "\\").failed, platform::FileStartWrite::Failed::Nothing);
  fs::create_symlink(kept, Directory() / "Settings.Mvd");
  form->DoExit->click();
  // Exit writes the fixture's scanner name "test:0" into the target and leaves the link in place.
  EXPECT_TRUE(fs::is_symlink(Directory() / "Settings.Mvd"));
  TScanDetails saved;
  ASSERT_EQ(ReadSettings(saved, Os2(kept.parent_path()) + "\\"), SettingsOutcome::Loaded);
  EXPECT_EQ(saved.ScannerName.View(), "test:0");
}

TEST_F(ScanTest, ShellCharactersInTypedTextsStartNothing) {
  struct Row {
    std::string name;
    std::string scanner;
    std::string output;  // relative to the test directory
  };
  // The first three names are no device, so those scans fail. The last one uses the test device
  // with an output name full of shell characters.
  const Row rows[] = {
      // Blanks would make more than one word, so ${IFS} stands in for them.
      {"scanner name with ; and &", "x;touch${IFS}p1&", "a.pnm"},
      {"scanner name with $( ) and backquotes", "$(touch${IFS}p3)`p4`", "b.pnm"},
      {"scanner name with | and > ", "t|touch${IFS}p5>p6", "c.pnm"},
      {"output name with every kind", "test:0", "o;touch p7 & $(touch p8) `touch p9` | touch p10 > p11.pnm"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    form->ScanName->SetText(row.scanner);
    form->SaveAs->SetText(Os2(Directory() / row.output));
    Scan();
  }
  // The failed scans leave no empty file behind; the one that ran wrote
  // its image under the whole name.
  const std::set<std::string> expected = {"sane bin", "sane bin/scanimage.exe", "sane bin/DoScan.cmd",
                                          rows[3].output};
  EXPECT_EQ(Tree(Directory()), expected);
  EXPECT_TRUE(testsupport::ReadPnm(Directory() / rows[3].output));
}

TEST_F(ScanTest, ShellCharactersInTheSettingsFileStartNothing) {
  // The folder's name holds a separator, a background start, a substitution and backquotes, all of
  // which the script's CD and scanimage lines carry.
  const fs::path odd = testsupport::MakeScanimageFolder(Directory() / "sane;touch q1 &$(touch q2)`touch q3`");
  TScanDetails details;
  details.ScannerName = "test:0;touch${IFS}q4";
  details.ScannerSpeed = "1&touch${IFS}q5";
  details.ScanimagePath = Os2(odd / "scanimage.exe");
  details.Resolution = "100|touch${IFS}q6";
  // A kept directory with a substitution in it; the typed output name below replaces it, so only
  // the start-up read of it matters here.
  details.OutputDir = Os2(Directory()) + "\\$(touch q7)\\";
  ASSERT_EQ(WriteSettings(details, Os2(Directory()) + "\\").failed, platform::FileStartWrite::Failed::Nothing);
  form = std::make_unique<TForm1>();
  Show();
  form->SaveAs->SetText(Os2(Directory() / "out.pnm"));
  Scan();
  // "test:0;touch" names no device: the scan fails, and says so.
  const std::string failed = "cmd.exe /c " + Os2(odd) + "\\DoScan.cmd ended with exit status 1:\n";
  ASSERT_EQ(messages.events.size(), 1U);
  EXPECT_EQ(messages.events[0].text.substr(0, failed.size()), failed);
  // No q1 to q7 file and no "$(touch q7)" directory: only the two folders, their programs, the
  // settings file and the script.
  const std::set<std::string> expected = {
      "sane bin", "sane bin/scanimage.exe", "Settings.Mvd",  // the failed scan's empty out.pnm is removed
      odd.filename().string(), odd.filename().string() + "/scanimage.exe",
      odd.filename().string() + "/DoScan.cmd"};
  EXPECT_EQ(Tree(Directory()), expected);
}

}  // namespace
}  // namespace morvid
