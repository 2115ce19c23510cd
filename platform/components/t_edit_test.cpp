/*
 * Tests TEdit inside a plain parent window: the MaxLength 0 rule, the NumbersOnly filter on typed
 * keys, and when OnChange is emitted, before and after the window is shown and from within its own
 * handler.
 */
#include "platform/components/t_edit.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace platform {
namespace {

class TEditTest : public ::testing::Test {
 protected:
  void Show() {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  QWidget window;
  TEdit* edit = new TEdit(&window);
};

TEST_F(TEditTest, MaxLengthZeroMeansTheLongestText) {
  EXPECT_EQ(edit->MaxLength(), 255);
  edit->SetMaxLength(3);
  EXPECT_EQ(edit->MaxLength(), 3);
  edit->SetMaxLength(0);
  EXPECT_EQ(edit->MaxLength(), 255);
}

TEST_F(TEditTest, NumbersOnlyTakesDigitsSignsAndPointOnly) {
  edit->SetNumbersOnly(true);
  Show();
  // Letters, spaces and the comma are dropped while digits, signs and the point are kept, so "1a
  // 2+b-.,x9" leaves "12+-.9".
  QTest::keyClicks(edit, "1a 2+b-.,x9");
  EXPECT_EQ(edit->Text(), "12+-.9");
  // Backspace has no printable text, so the filter lets it through even with NumbersOnly on.
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->Text(), "12+-.");
}

TEST_F(TEditTest, WithoutNumbersOnlyEveryCharacterIsTaken) {
  Show();
  QTest::keyClicks(edit, "a b-1.");
  EXPECT_EQ(edit->Text(), "a b-1.");
}

TEST_F(TEditTest, TextsSetBeforeTheWindowIsShownRunNoChange) {
  QSignalSpy changes(edit, &TEdit::OnChange);
  edit->SetText("300");
  Show();
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(edit->Text(), "300");
  edit->SetText("301");
  QTest::keyClick(edit, Qt::Key_Backspace);
  // The SetText after showing and the typed Backspace each emit one change: 2 in all.
  EXPECT_EQ(changes.count(), 2);
}

TEST_F(TEditTest, AChangeMadeByTheHandlerRunsTheHandlerAgain) {
  Show();
  std::vector<std::string> seen;
  QObject::connect(edit, &TEdit::OnChange, edit, [&] {
    seen.push_back(edit->Text());
    // The SetText inside the handler emits OnChange again from within it, so the handler sees "-"
    // and then "0"; the test for "-" keeps it from setting the text a second time.
    if (edit->Text() == "-") edit->SetText("0");
  });
  QTest::keyClicks(edit, "-");
  EXPECT_EQ(seen, (std::vector<std::string>{"-", "0"}));
  EXPECT_EQ(edit->Text(), "0");
}

TEST_F(TEditTest, ReadOnlyRefusesTypingButShowsSetTexts) {
  edit->setReadOnly(true);
  Show();
  QTest::keyClicks(edit, "abc");
  EXPECT_EQ(edit->Text(), "");
  // Read-only refuses only typing; SetText still replaces the text.
  edit->SetText("C:\\SANE\\scanimage.exe");
  EXPECT_EQ(edit->Text(), "C:\\SANE\\scanimage.exe");
}

}  // namespace
}  // namespace platform
