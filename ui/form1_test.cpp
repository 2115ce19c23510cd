/*
 * Tests of the main window, each starting from the fixture's new TForm1 in its own temporary
 * directory. Every test checks the built window against fixed expectations: the layout table, the
 * Tab order, which labels wrap, the window's flags and placement, the font, the starting choices,
 * the field limits, the button pictures, and closing through the exit button. Tests that look at
 * visibility, real geometry or focus call Show first, because child widgets only report themselves
 * visible once their window is shown. The others inspect the form without showing it.
 */
#include <QApplication>
#include <QFontMetrics>
#include <QTest>

#include "ui/form1_fixture.h"

namespace morvid {
namespace {

using WindowTest = Form1Test;

// Each row names a control by objectName and gives its expected class, parent and rectangle. The
// rectangle is in the parent's coordinates, so Label1 at 156,24 sits inside SizeGroupBox, not
// inside the window.
TEST_F(WindowTest, EveryControlHasItsKindParentPlaceAndSize) {
  struct Row {
    const char* name;
    const char* kind;
    const char* parent;
    int left, top, width, height;
  };
  const Row rows[] = {
      {"Panel1", "TPanel", "Form1", 0, 0, 432, 518},
      {"ModeGroup", "TRadioGroup", "Panel1", 15, 150, 150, 110},
      {"SizeGroupBox", "TGroupBox", "Panel1", 176, 150, 240, 110},
      {"Label1", "TLabel", "SizeGroupBox", 156, 24, 29, 16},
      {"Label2", "TLabel", "SizeGroupBox", 201, 24, 29, 16},
      {"Label3", "TLabel", "SizeGroupBox", 100, 48, 40, 20},
      {"Label4", "TLabel", "SizeGroupBox", 100, 76, 40, 20},
      {"WSt", "TEdit", "SizeGroupBox", 149, 46, 36, 22},
      {"WEnd", "TEdit", "SizeGroupBox", 194, 46, 36, 22},
      {"HSt", "TEdit", "SizeGroupBox", 149, 74, 36, 22},
      {"HEnd", "TEdit", "SizeGroupBox", 194, 74, 36, 22},
      {"Label8", "TLabel", "SizeGroupBox", 12, 44, 80, 50},
      {"ResGroupBox", "TGroupBox", "Panel1", 15, 265, 150, 55},
      {"Resdpi", "TEdit", "ResGroupBox", 12, 21, 37, 22},
      {"Label6", "TLabel", "ResGroupBox", 60, 23, 37, 16},
      {"DoScan", "TBitBtn", "Panel1", 83, 472, 100, 30},
      {"DoExit", "TBitBtn", "Panel1", 249, 472, 100, 30},
      {"saneGroupBox", "TGroupBox", "Panel1", 16, 13, 400, 133},
      {"NameLabel1", "TLabel", "saneGroupBox", 20, 98, 53, 20},
      {"ScanName", "TEdit", "saneGroupBox", 85, 96, 150, 22},
      {"Label5", "TLabel", "saneGroupBox", 288, 98, 49, 20},
      {"ScanSpd", "TEdit", "saneGroupBox", 347, 96, 33, 22},
      {"Label9", "TLabel", "saneGroupBox", 20, 25, 230, 20},
      {"saneBrowse", "TBitBtn", "saneGroupBox", 285, 17, 100, 30},
      {"sanePath", "TEdit", "saneGroupBox", 15, 55, 370, 22},
      {"FileGroupBox", "TGroupBox", "Panel1", 176, 265, 240, 90},
      {"Browse", "TBitBtn", "FileGroupBox", 130, 20, 100, 30},
      {"Label7", "TLabel", "FileGroupBox", 8, 30, 100, 20},
      {"SaveAs", "TEdit", "FileGroupBox", 8, 58, 222, 22},
      {"OptionsGroupBox", "TGroupBox", "Panel1", 16, 325, 150, 125},
      {"CloseWin", "TCheckBox", "OptionsGroupBox", 10, 63, 130, 20},
      {"SaveDetails", "TCheckBox", "OptionsGroupBox", 10, 90, 130, 20},
      {"PMView", "TCheckBox", "OptionsGroupBox", 10, 34, 130, 20},
      {"PMViewGroupBox", "TGroupBox", "Panel1", 176, 360, 240, 90},
      {"Label10", "TLabel", "PMViewGroupBox", 10, 20, 115, 30},
      {"PMViewBrowse", "TBitBtn", "PMViewGroupBox", 130, 20, 100, 30},
      {"PMVPath", "TEdit", "PMViewGroupBox", 8, 58, 222, 22},
  };
  form->PMView->setEnabled(true);  // a start without settings file disables it
  // Showing is needed before the loop, since isVisible is false for every child of a hidden
  // window.
  Show();
  EXPECT_EQ(form->objectName(), "Form1");
  EXPECT_EQ(form->size(), QSize(432, 518));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto* control = form->findChild<QWidget*>(row.name);
    // An ASSERT inside the loop returns from the whole test, so a missing control stops the
    // remaining rows from being checked too.
    ASSERT_NE(control, nullptr);
    // The class names carry the platform namespace, so a row's bare kind such as "TEdit" gets that
    // prefix before the comparison.
    EXPECT_EQ(control->metaObject()->className(), "platform::" + std::string(row.kind));
    EXPECT_EQ(control->parentWidget()->objectName(), row.parent);
    EXPECT_EQ(control->geometry(), QRect(row.left, row.top, row.width, row.height));
    EXPECT_TRUE(control->isVisible());
    EXPECT_TRUE(control->isEnabled());
  }
}

TEST_F(WindowTest, TabGoesThroughTheControlsParentByParent) {
  form->PMView->setEnabled(true);  // a start without settings file disables it
  Show();
  form->activateWindow();
  // Keyboard focus only moves in the active window, so Tab presses before activation would leave
  // focus where it was.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  form->ModeGroup->Buttons().front()->setFocus();
  // Radio buttons inside the group have no object name of their own, so the parent's name stands
  // for them, and any of the three buttons reads as "ModeGroup".
  const auto focused = [] {
    const QWidget* widget = QApplication::focusWidget();
    if (widget == nullptr) return QString("(none)");
    return widget->objectName().isEmpty() ? widget->parentWidget()->objectName() : widget->objectName();
  };
  QStringList order{focused()};
  // Nineteen presses from ModeGroup visit the eighteen other stops and then come back to
  // ModeGroup. The twenty-entry list therefore also proves the cycle closes, with each group's
  // children visited together.
  for (int step = 0; step < 19; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order.append(focused());
  }
  EXPECT_EQ(order, (QStringList{"ModeGroup", "WSt", "WEnd", "HSt", "HEnd", "Resdpi", "DoScan", "DoExit",
                                "ScanName", "ScanSpd", "saneBrowse", "sanePath", "Browse", "SaveAs", "CloseWin",
                                "SaveDetails", "PMView", "PMViewBrowse", "PMVPath", "ModeGroup"}));
}

TEST_F(WindowTest, OnlyThreeLabelsWrapTheirTexts) {
  Show();
  for (const platform::TLabel* label : form->findChildren<platform::TLabel*>()) {
    SCOPED_TRACE(label->objectName().toStdString());
    // Only Label6, Label8 and Label10 may wrap; a wrapping flag on any other label fails here.
    const bool wraps = label == form->Label6 || label == form->Label8 || label == form->Label10;
    EXPECT_EQ(label->wordWrap(), wraps);
  }
  const int lineHeight = QFontMetrics(form->Label8->font()).height();
  // Asking for the height at the label's own width, and requiring at least one pixel more than one
  // line, shows the text really breaks onto a second line.
  EXPECT_GE(form->Label8->heightForWidth(form->Label8->width()), lineHeight + 1);  // more than one line
  EXPECT_GE(form->Label10->heightForWidth(form->Label10->width()), lineHeight + 1);  // more than one line
}

TEST_F(WindowTest, WindowIsFixedAndPlacedFromTheLowerLeft) {
  EXPECT_EQ(form->windowTitle(), "Morvid V0.02");
  EXPECT_EQ(form->minimumSize(), form->maximumSize());
  EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  // The position is checked through Left and Bottom, from the lower left as the test's name says,
  // not through Qt's top-left origin.
  EXPECT_EQ(form->Left(), 313);
  EXPECT_EQ(form->Bottom(), 2);
  EXPECT_FALSE(form->windowIcon().pixmap(32, 32).isNull());
}

TEST_F(WindowTest, EveryControlUsesTheNinePointFont) {
  // findChildren is recursive, so the inner widgets of composite controls are held to 9 points
  // too.
  for (const QWidget* control : form->findChildren<QWidget*>()) {
    SCOPED_TRACE(control->objectName().toStdString());
    EXPECT_EQ(control->font().pointSize(), 9);
  }
}

TEST_F(WindowTest, ChoicesStartAsDescribed) {
  EXPECT_EQ(form->ModeGroup->Items(), (QStringList{"Colour", "Grey", "LineArt"}));
  // Index 0 is the first item, "Colour".
  EXPECT_EQ(form->ModeGroup->ItemIndex(), 0);
  EXPECT_TRUE(form->CloseWin->isChecked());
  EXPECT_TRUE(form->SaveDetails->isChecked());
  EXPECT_FALSE(form->PMView->isChecked());
}

TEST_F(WindowTest, FieldsTakeWhatTheirKindAllows) {
  EXPECT_TRUE(form->sanePath->isReadOnly());
  EXPECT_TRUE(form->PMVPath->isReadOnly());
  EXPECT_EQ(form->ScanName->MaxLength(), 255);
  EXPECT_EQ(form->SaveAs->MaxLength(), 255);
  EXPECT_TRUE(form->WSt->alignment().testFlag(Qt::AlignRight));
  EXPECT_FALSE(form->ScanName->alignment().testFlag(Qt::AlignRight));
}

TEST_F(WindowTest, BrowseButtonsShareOnePictureAndTheOthersHaveTheirOwn) {
  const QImage flashlight = form->saneBrowse->Glyph().toImage();
  EXPECT_EQ(flashlight.size(), QSize(20, 20));
  // QImage equality compares the pixels, so the browse buttons must draw the very same picture,
  // not merely one of the same size.
  EXPECT_EQ(form->Browse->Glyph().toImage(), flashlight);
  EXPECT_EQ(form->PMViewBrowse->Glyph().toImage(), flashlight);
  EXPECT_EQ(form->DoScan->Glyph().size(), QSize(20, 20));
  EXPECT_EQ(form->DoExit->Glyph().size(), QSize(20, 20));
  EXPECT_NE(form->DoScan->Glyph().toImage(), flashlight);
}

TEST_F(WindowTest, ExitClosesTheWindow) {
  Show();
  QTest::mouseClick(form->DoExit, Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(WindowTest, ReturnOrEnterOnTheFocusedExitClosesTheWindow) {
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Enter");
    // A new form is built for each key because the previous pass closed the window; replacing the
    // pointer destroys the old one, and TearDown releases the last.
    form = std::make_unique<TForm1>();
    Show();
    form->DoExit->setFocus();
    // A keypad Enter arrives with KeypadModifier, as a real key press would carry it.
    QTest::keyClick(form->DoExit, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    EXPECT_FALSE(form->isVisible());
  }
}

}  // namespace
}  // namespace morvid
