/*
 * Checks TRadioGroup in four ways: an index held until the items exist, clicks anywhere in a row,
 * no checked item without an index, and the split of the frame into one column of equal rows.
 */
#include "platform/components/t_radio_group.h"

#include <QFontMetrics>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/components/t_check_box.h"

namespace platform {
namespace {

TEST(TRadioGroupTest, AnIndexGivenBeforeTheItemsIsAppliedWhenTheyAreMade) {
  TRadioGroup group;
  // With no buttons yet, ItemIndex reports the held index itself, not a checked button.
  group.SetItemIndex(1);
  EXPECT_EQ(group.ItemIndex(), 1);
  group.SetItems({"Colour", "Grey", "LineArt"});
  ASSERT_EQ(group.Buttons().size(), 3U);
  EXPECT_TRUE(group.Buttons()[1]->isChecked());
  EXPECT_EQ(group.ItemIndex(), 1);
  // A click moves the check, and ItemIndex reads it back from the buttons rather than from the
  // held index.
  group.Buttons()[2]->click();
  EXPECT_EQ(group.ItemIndex(), 2);
  // An index out of range unchecks every button, so ItemIndex finds none and gives -1.
  group.SetItemIndex(-1);
  EXPECT_EQ(group.ItemIndex(), -1);
}

TEST(RowClickTest, RadioButtonsAndCheckBoxesAnswerAClickAnywhereInTheirRow) {
  QWidget window;
  auto* group = new TRadioGroup(&window);
  group->resize(150, 110);
  group->SetItems({"Colour", "Grey", "LineArt"});
  group->SetItemIndex(0);
  auto* box = new TCheckBox(&window);
  box->setText("Save Details");
  box->move(0, 120);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  QRadioButton* grey = group->Buttons()[1];
  // The click lands 3 pixels inside the right end of a row as wide as the column, well away from
  // the indicator and the text. It checks the button only because RowRadioButton's hitButton
  // accepts the whole rectangle.
  QTest::mouseClick(grey, Qt::LeftButton, {}, QPoint(grey->width() - 3, grey->height() / 2));
  EXPECT_EQ(group->ItemIndex(), 1);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 3, box->height() / 2));
  EXPECT_TRUE(box->isChecked());
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 3, box->height() / 2));
  EXPECT_FALSE(box->isChecked());
}

TEST(TRadioGroupTest, WithoutAnIndexNoItemIsChecked) {
  TRadioGroup group;
  group.SetItems({"a", "b"});
  EXPECT_EQ(group.ItemIndex(), -1);
}

TEST(TRadioGroupTest, ButtonsShareOneColumnInsideTheFrame) {
  TRadioGroup group;
  group.resize(150, 110);
  group.SetItems({"Colour", "Grey", "LineArt"});
  const int top = QFontMetrics(group.font()).height() + 10;
  const auto& buttons = group.Buttons();
  EXPECT_EQ(buttons.front()->geometry().top(), top);
  // QRect::bottom is the last row of pixels, so adding 1 gives the lower edge. That edge must sit
  // 10 above the group's height of 110.
  EXPECT_EQ(buttons.back()->geometry().bottom() + 1, 110 - 10);
  for (std::size_t index = 0; index < buttons.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(buttons[index]->x(), 10);
    EXPECT_EQ(buttons[index]->width(), 130);
    // The rows come from integer division of the column height, so each is within one pixel of a
    // third of it.
    EXPECT_NEAR(buttons[index]->height(), (110 - 10 - top) / 3.0, 1.0);
    if (index > 0) {
      // Each row starts on the pixel after the one above it ends, so there are neither gaps nor
      // overlaps.
      EXPECT_EQ(buttons[index]->y(), buttons[index - 1]->geometry().bottom() + 1);
    }
  }
}

}  // namespace
}  // namespace platform
