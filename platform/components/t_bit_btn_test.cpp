/*
 * Tests TBitBtn's drawing and its keys. The drawing test grabs a button with a red glyph and the
 * caption "Exit", finds column by column where red and dark pixels lie, and compares the caption's
 * place with the same text drawn from column 0 on a reference image. The key tests put the button
 * in a shown TForm, give it the focus and count clicked signals: one per press for Return, keypad
 * Enter and Space and none for a letter. For a held key sent by testsupport::SendHeldKey, they
 * expect one click if the key was pressed on the button and none if it was pressed elsewhere,
 * whether or not Qt marks the repeats.
 */
#include "platform/components/t_bit_btn.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/components/t_form.h"
#include "testsupport/held_key.h"

#include <cstdlib>
#include <functional>
#include <optional>

namespace platform {
namespace {

// A range of columns, both ends included.
struct Columns {
  int first = 0;
  int last = 0;
};

// The first and last column of `image` (inside its outer `border` pixels)
// that holds a pixel for which `wanted` is true.
std::optional<Columns> ColumnsWhere(const QImage& image, int border, const std::function<bool(QColor)>& wanted) {
  // Columns are scanned left to right and each stops at its first wanted pixel; the first hit sets
  // both ends and every later hit moves last, so columns without a hit between two hits still fall
  // inside. With no hit at all the result is empty; hits in columns 5 and 9 give {5, 9}.
  std::optional<Columns> found;
  for (int x = border; x < image.width() - border; ++x) {
    for (int y = border; y < image.height() - border; ++y) {
      if (!wanted(image.pixelColor(x, y))) continue;
      if (!found) found = Columns{x, x};
      found->last = x;
      break;
    }
  }
  return found;
}

// The glyph's pure red passes IsRed and fails IsInk, whose test needs red below 128; dark caption
// ink fails IsRed.
bool IsRed(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
bool IsInk(QColor c) { return c.red() < 128 && c.green() < 128 && c.blue() < 128; }

TEST(TBitBtnTest, GlyphAndCaptionAreCentredTogetherFourPixelsApart) {
  QPixmap glyph(20, 20);
  glyph.fill(Qt::red);
  TBitBtn button;
  button.setText("Exit");
  button.SetGlyph(glyph);
  // grab renders the button at its own size, the 100 by 30 its constructor sets.
  const QImage shown = button.grab().toImage();
  ASSERT_EQ(shown.size(), QSize(100, 30));

  // Where the caption's ink begins when it is drawn from column 0 tells
  // where the button drew it from.
  QImage reference(100, 30, QImage::Format_RGB32);
  reference.fill(Qt::white);
  {
    QPainter painter(&reference);
    painter.setFont(button.font());
    painter.drawText(QRect(0, 0, 100, 30), Qt::AlignLeft | Qt::AlignVCenter, "Exit");
  }
  // Drawn text leaves a side bearing, so its ink starts some columns after the drawing origin;
  // taking this offset from the caption's first ink column gives where the button began the
  // caption.
  const std::optional<Columns> inkFromZero = ColumnsWhere(reference, 0, IsInk);
  // The outer 4 pixels are skipped so that the bevel drawn along the button's edges is not
  // counted.
  const std::optional<Columns> picture = ColumnsWhere(shown, 4, IsRed);
  const std::optional<Columns> caption = ColumnsWhere(shown, 4, IsInk);
  ASSERT_TRUE(inkFromZero && picture && caption);

  const int captionStart = caption->first - inkFromZero->first;
  // The glyph is drawn at its own size, 20 columns wide.
  EXPECT_EQ(picture->last - picture->first + 1, 20);
  // paintEvent starts the caption GlyphToCaption pixels, 4, after the glyph's right edge.
  EXPECT_EQ(captionStart - (picture->last + 1), 4);
  // paintEvent halves what is left beside glyph, gap and caption with integer division: with a
  // caption 30 wide, 100 - 24 - 30 = 46 gives 23 on each side, and an odd remainder leaves the
  // sides one pixel apart, hence the tolerance of 1.
  const int rightMargin = shown.width() - (captionStart + button.fontMetrics().horizontalAdvance("Exit"));
  EXPECT_LE(std::abs(picture->first - rightMargin), 1) << "left " << picture->first << ", right " << rightMargin;
}

TEST(TBitBtnTest, ReturnEnterAndSpacePressTheFocusedButtonInAWindow) {
  struct Row {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int presses;
  };
  const Row rows[] = {
      {"Return", Qt::Key_Return, Qt::NoModifier, 1},
      {"Enter on the keypad", Qt::Key_Enter, Qt::KeypadModifier, 1},
      {"Space", Qt::Key_Space, Qt::NoModifier, 1},
      {"a letter", Qt::Key_A, Qt::NoModifier, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TForm window;
    auto* button = new TBitBtn(&window);
    button->setText("Browse");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    button->setFocus();
    QSignalSpy clicked(button, &TBitBtn::clicked);
    // keyClick sends a press and a release; keypad Enter carries KeypadModifier, which
    // IsPlainEnter ignores.
    QTest::keyClick(button, row.key, row.modifiers);
    EXPECT_EQ(clicked.count(), row.presses);
  }
}

TEST(TBitBtnTest, AHeldKeyPressesTheButtonOnceAndAKeyPressedElsewhereNever) {
  using testsupport::PressedElsewhere;
  using testsupport::PressedHere;
  using testsupport::RepeatsMarkedByQt;
  using testsupport::RepeatsUnmarked;
  struct Row {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    testsupport::KeyPressed pressed;
    testsupport::RepeatsMarked marked;
    int presses;
  };
  const Row rows[] = {
      {"Return held", Qt::Key_Return, Qt::NoModifier, PressedHere, RepeatsMarkedByQt, 1},
      {"Enter on the keypad held", Qt::Key_Enter, Qt::KeypadModifier, PressedHere, RepeatsMarkedByQt, 1},
      {"Space held", Qt::Key_Space, Qt::NoModifier, PressedHere, RepeatsMarkedByQt, 1},
      {"Return pressed in another window, held here", Qt::Key_Return, Qt::NoModifier, PressedElsewhere,
       RepeatsMarkedByQt, 0},
      {"Space pressed in another window, held here", Qt::Key_Space, Qt::NoModifier, PressedElsewhere,
       RepeatsMarkedByQt, 0},
      // Repeats that Qt did not mark, known only by their release and press
      // sharing one server time.
      {"Return held, repeats unmarked", Qt::Key_Return, Qt::NoModifier, PressedHere, RepeatsUnmarked, 1},
      {"Space held, repeats unmarked", Qt::Key_Space, Qt::NoModifier, PressedHere, RepeatsUnmarked, 1},
      {"Return pressed in another window, held here, repeats unmarked", Qt::Key_Return, Qt::NoModifier,
       PressedElsewhere, RepeatsUnmarked, 0},
      {"Enter on the keypad pressed in another window, held here, repeats unmarked", Qt::Key_Enter,
       Qt::KeypadModifier, PressedElsewhere, RepeatsUnmarked, 0},
      {"Space pressed in another window, held here, repeats unmarked", Qt::Key_Space, Qt::NoModifier,
       PressedElsewhere, RepeatsUnmarked, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TForm window;
    auto* button = new TBitBtn(&window);
    button->setText("Scan");
    window.show();
    window.activateWindow();
    // The held keys go to the window's handle, so the window must be active for them to reach the
    // focused button.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    button->setFocus();
    QSignalSpy clicked(button, &TBitBtn::clicked);
    testsupport::SendHeldKey(window.windowHandle(), row.key, row.modifiers, row.pressed, 25, row.marked);
    EXPECT_EQ(clicked.count(), row.presses);
    // The button must not be left down either: a press made elsewhere never sets downBy_, and a
    // held key's repeats are accepted without putting the button down again.
    EXPECT_FALSE(button->isDown());
  }
}

}  // namespace
}  // namespace platform
