/*
 * Tests QtMessages and MnemonicLabel on real boxes: ShowAndAct queues a zero-delay timer and then
 * calls Show, whose modal loop fires that timer; the timer's handler records what the box shows,
 * drives it with keys or a close, and Show's answer comes back as the result.
 */
#include "platform/components/qt_messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace platform {
namespace {

// What the box showed, and the box's answer to `act`, done once it is up.
struct Seen {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  MessageResult result = MessageResult::Ok;
};

// The timer must be queued before Show because Show does not return until the box is gone; the
// zero delay lets it fire from inside the box's own event loop, where the box is the active modal
// widget.
Seen ShowAndAct(MessageKind kind, MessageButtons buttons, const std::function<void(QMessageBox&)>& act) {
  Seen seen;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;  // the test fails on the result below
    seen.caption = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton* button : box->buttons()) {
      // Only visible buttons are recorded, so the hidden Cancel button that ShowBox adds for
      // Escape and closing never appears in the lists checked below.
      if (button->isVisibleTo(box)) seen.buttons.append(button->text());
    }
    act(*box);
    // A box that did not react must not hang the test; it then answers
    // Cancel and the expectation fails.
    QTimer::singleShot(30000, box, [box] { box->done(-1); });
  });
  QtMessages messages;
  seen.result = messages.Show("Enter Scanner name", kind, buttons);
  return seen;
}

TEST(QtMessagesTest, EachKindHasItsCaptionAndIcon) {
  struct Row {
    MessageKind kind;
    const char* caption;
    QMessageBox::Icon icon;
  };
  // Warning, Error and Critical all expect the Critical icon, since IconOf gives all three the
  // stop hand.
  const Row rows[] = {
      {MessageKind::Warning, "Warning", QMessageBox::Critical},
      {MessageKind::Error, "Error", QMessageBox::Critical},
      {MessageKind::Information, "Information", QMessageBox::Information},
      {MessageKind::Confirmation, "Confirm", QMessageBox::Question},
      {MessageKind::Critical, "Critical Error", QMessageBox::Critical},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.caption);
    const Seen seen = ShowAndAct(row.kind, MessageButtons::Ok, [](QMessageBox& box) {
      // Return presses the box's only shown button, so each kind should answer Ok.
      QTest::keyClick(&box, Qt::Key_Return);
    });
    EXPECT_EQ(seen.caption, row.caption);
    EXPECT_EQ(seen.icon, row.icon);
    EXPECT_EQ(seen.text, "Enter Scanner name");
    EXPECT_EQ(seen.buttons, QStringList{"&Ok"});
    EXPECT_EQ(seen.result, MessageResult::Ok);
  }
}

TEST(QtMessagesTest, TheMnemonicLetterPressesItsButton) {
  const Seen yes = ShowAndAct(MessageKind::Confirmation, MessageButtons::YesNo,
                              [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Y); });
  EXPECT_EQ(yes.buttons, (QStringList{"&Yes", "&No"}));
  EXPECT_EQ(yes.result, MessageResult::Yes);
  const Seen no = ShowAndAct(MessageKind::Confirmation, MessageButtons::YesNo,
                             [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_N); });
  EXPECT_EQ(no.result, MessageResult::No);
}

TEST(QtMessagesTest, LeavingWithoutAButtonIsCancel) {
  const Seen escaped = ShowAndAct(MessageKind::Confirmation, MessageButtons::YesNo,
                                  [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
  EXPECT_EQ(escaped.result, MessageResult::Cancel);
  // Closing the window is not a button press; it goes to the escape button, the hidden Cancel, so
  // it also answers Cancel.
  const Seen closed = ShowAndAct(MessageKind::Error, MessageButtons::Ok, [](QMessageBox& box) { box.close(); });
  EXPECT_EQ(closed.result, MessageResult::Cancel);
}

TEST(QtMessagesTest, ReturnAndEnterPressTheFocusedButton) {
  struct Row {
    const char* name;
    Qt::Key key;
    const char* focused;
    MessageResult result;
  };
  const Row rows[] = {
      {"Return on No", Qt::Key_Return, "&No", MessageResult::No},
      {"Enter on No", Qt::Key_Enter, "&No", MessageResult::No},
      {"Return on Yes", Qt::Key_Return, "&Yes", MessageResult::Yes},
      {"Enter on Yes", Qt::Key_Enter, "&Yes", MessageResult::Yes},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Seen seen = ShowAndAct(MessageKind::Confirmation, MessageButtons::YesNo, [&](QMessageBox& box) {
      for (QAbstractButton* button : box.buttons()) {
        if (button->text() != row.focused) continue;
        button->setFocus();
        // The keypad's Enter key comes with KeypadModifier; sending it to the focused button
        // checks that it presses that button just as Return does.
        QTest::keyClick(button, row.key, row.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
      }
    });
    EXPECT_EQ(seen.result, row.result);
  }
}

TEST(MnemonicLabelTest, TildeMarksTheLetterAndAmpersandStaysVisible) {
  EXPECT_EQ(MnemonicLabel("~Ok"), "&Ok");
  // The tilde becomes &, marking Q, while the literal & is doubled so Qt shows it instead of
  // reading it as a mnemonic.
  EXPECT_EQ(MnemonicLabel("Save & ~Quit"), "Save && &Quit");
}

}  // namespace
}  // namespace platform
