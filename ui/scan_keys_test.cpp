// Keys on the Scan button and on the box of a scan that waited too long,
// sent as the window system sends them, to the real window and the real
// box: a held key starts one scan, and a box answered in any way starts
// none of its own.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <fstream>
#include <sys/stat.h>

#include "platform/components/qt_messages.h"
#include "platform/folder_lock.h"
#include "testsupport/held_key.h"
#include "ui/scan_fixture.h"
#include "ui/scan_queue.h"

namespace morvid {
namespace {

namespace fs = std::filesystem;

using testsupport::PressedElsewhere;
using testsupport::PressedHere;
using testsupport::SendHeldKey;

constexpr int Patience = 30000;  // ms, for what does happen

// The program's own message boxes, for as long as it lives.
class RealBoxes {
 public:
  RealBoxes() : previous_(platform::SetMessageBackend(&boxes_)) {}
  ~RealBoxes() { platform::SetMessageBackend(previous_); }
  RealBoxes(const RealBoxes&) = delete;
  RealBoxes& operator=(const RealBoxes&) = delete;

 private:
  platform::QtMessages boxes_;
  platform::MessageBackend* previous_;
};

// Runs `answer` on the next message box once it is shown, inside the box's
// own event loop, as a user would.
class OnNextBox : public QObject {
 public:
  explicit OnNextBox(std::function<void(QMessageBox&)> answer) : answer_(std::move(answer)) {
    qApp->installEventFilter(this);
  }
  ~OnNextBox() override { qApp->removeEventFilter(this); }
  OnNextBox(const OnNextBox&) = delete;
  OnNextBox& operator=(const OnNextBox&) = delete;

  [[nodiscard]] bool Answered() const noexcept { return answered_; }
  [[nodiscard]] const QString& Text() const noexcept { return text_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box == nullptr || event->type() != QEvent::Show || seen_) return false;
    seen_ = true;
    text_ = box->text();
    QTimer::singleShot(0, box, [this, box] {
      answer_(*box);
      answered_ = true;
      // A box that did not react must not hang the test.
      QTimer::singleShot(Patience, box, [box] { box->done(-1); });
    });
    return false;
  }

 private:
  std::function<void(QMessageBox&)> answer_;
  bool seen_ = false;
  bool answered_ = false;
  QString text_;
};

class ScanKeysTest : public ScanTest {
 protected:
  void SetUp() override {
    ScanTest::SetUp();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->DoScan->setFocus();
  }
};

TEST_F(ScanKeysTest, AHeldKeyOnScanStartsOneSession) {
  // Each session is recorded as started and its script let go at once, so
  // that every press of Scan has started its session when the key is up.
  RecordedSessions recorded;
  // The scanner is asked once, before the keys, so that none of them falls
  // while Scan waits for it.
  form->DoScan->click();
  ASSERT_EQ(recorded.requests.size(), 1U);
  struct Row {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Row rows[] = {
      {"Return", Qt::Key_Return, Qt::NoModifier},
      {"Enter on the keypad", Qt::Key_Enter, Qt::KeypadModifier},
      {"Space", Qt::Key_Space, Qt::NoModifier},
  };
  std::size_t sessions = recorded.requests.size();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SendHeldKey(form->windowHandle(), row.key, row.modifiers, PressedHere, 25);
    EXPECT_EQ(recorded.requests.size(), ++sessions);
    sessions = recorded.requests.size();
  }
  EXPECT_TRUE(messages.events.empty()) << messages.events[0].text;
}

// Space on Scan while the scanner is asked (its question held on a FIFO):
// Scan waits, disabled, and the keys meanwhile reach neither it nor Exit;
// afterwards Scan has the focus back, and the next Space scans again.
TEST_F(ScanKeysTest, SpaceWhileTheScannerIsAskedLeavesTheFocusOnScan) {
  RecordedSessions recorded;
  const fs::path hold = Directory() / "hold";
  ASSERT_EQ(mkfifo(hold.c_str(), 0600), 0);
  const fs::path scanimage = SaneDir() / "scanimage.exe";
  const fs::path real = fs::canonical(scanimage);
  fs::remove(scanimage);
  std::ofstream(scanimage) << "#!/bin/sh\ncase \"$*\" in *' -A') read line < '" << hold.string() << "';; esac\n"
                           << "exec '" << real.string() << "' \"$@\"\n";
  fs::permissions(scanimage, fs::perms::owner_all);
  // A device not asked yet, so that Scan must wait for its answer.
  form->ScanName->SetText("test:1");
  form->DoScan->setFocus();
  const auto space = [this] {
    qt_handleKeyEvent(form->windowHandle(), QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    qt_handleKeyEvent(form->windowHandle(), QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
  };
  bool waited = false;
  QTimer::singleShot(0, [&] {
    waited = !form->DoScan->isEnabled();
    space();  // an impatient press, while Scan waits
    std::ofstream(hold) << "go\n";
  });
  space();
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorded.requests.size() == 1; }, Patience));
  EXPECT_TRUE(waited) << "Scan did not wait for the scanner";
  EXPECT_TRUE(form->isVisible()) << "a key meant for Scan pressed Exit";
  EXPECT_TRUE(form->DoScan->hasFocus()) << "the focus is on " << QApplication::focusWidget()->objectName().toStdString();

  fs::remove(Output());  // no overwrite question
  space();
  EXPECT_EQ(recorded.requests.size(), 2U);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(messages.events.empty()) << messages.events[0].text;
}

// The box of a scan that waited too long, answered each way once the lock
// is free: the scan it told of is not started, nor is one by the keys that
// answered it; the scan pressed after it still is, once.
TEST_F(ScanKeysTest, TheLockWaitBoxAnsweredAnyWayStartsNothingOfItsOwn) {
  const RealBoxes boxes;
  const auto pressKey = [](Qt::Key key) {
    return [key](QMessageBox& box) { QTest::keyClick(box.windowHandle(), key); };
  };
  struct Row {
    const char* name;
    std::function<void(QMessageBox&)> answer;
    bool returnHeld;
  };
  const Row rows[] = {
      {"Return", pressKey(Qt::Key_Return), false},
      {"Escape", pressKey(Qt::Key_Escape), false},
      {"a click on Ok",
       [](QMessageBox& box) {
         for (QAbstractButton* button : box.buttons())
           if (button->isVisible()) QTest::mouseClick(button, Qt::LeftButton);
       },
       false},
      {"the close button", [](QMessageBox& box) { box.windowHandle()->close(); }, false},
      {"Return held: its press closes the box, its repeats reach the window",
       [](QMessageBox& box) {
         qt_handleKeyEvent(box.windowHandle(), QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
       },
       true},
  };
  const std::string sane = Os2(SaneDir()) + "\\";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordedSessions recorded;
    fs::remove(Script());
    platform::FolderLockAttempt held = platform::TryLockFolder(sane);
    ASSERT_TRUE(held.lock);
    OnNextBox box([&](QMessageBox& shown) {
      held.lock.reset();
      row.answer(shown);
    });
    ScanQueue queue(nullptr, std::chrono::milliseconds(200));
    queue.Add({{Os2(Script()), {"SET SCAN=told"}, false}, sane, true, Os2(Directory() / "told.pnm")});
    queue.Add({{Os2(Script()), {"SET SCAN=pressed"}, false}, sane, true, Os2(Directory() / "pressed.pnm")});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return box.Answered() && QApplication::activeModalWidget() == nullptr; }, Patience));
    if (row.returnHeld) SendHeldKey(form->windowHandle(), Qt::Key_Return, Qt::NoModifier, PressedElsewhere, 25);

    EXPECT_TRUE(box.Text().startsWith("File: " + QString::fromStdString(Os2(Script())) +
                                      " is still in use by an earlier scan - press Scan again"))
        << box.Text().toStdString();
    ASSERT_EQ(recorded.requests.size(), 1U);
    EXPECT_EQ(recorded.requests[0].outputFile, Os2(Directory() / "pressed.pnm"));
    EXPECT_EQ(testsupport::ReadFile(Script()), "SET SCAN=pressed\r\n");
    EXPECT_FALSE(queue.Waiting());
  }
}

}  // namespace
}  // namespace morvid
