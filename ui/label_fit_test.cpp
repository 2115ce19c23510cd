// The window's description places every control at a fixed size measured
// for a face with Helvetica's metrics. On a wider face the captions are cut:
// these tests measure each caption on the font the window really gets.
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ui/form1.h"

namespace morvid {
namespace {

// Why `text` drawn in `room` the way a label or check box draws it (lines
// stacked lineSpacing apart, the block centred or at the top) shows less
// than all of its ink; empty when it shows all of it. A face's line height
// includes room below its descenders, so a block may overhang its control
// by that much without cutting a glyph.
QString CutInk(const QFontMetrics& metrics, const QString& text, const QRect& room, bool wrap, Qt::Alignment align) {
  const int block = wrap ? metrics.boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, text).height()
                         : metrics.height();
  const int lines = 1 + (block - metrics.height()) / metrics.lineSpacing();
  const QRect ink = metrics.tightBoundingRect(text);  // relative to the baseline
  const int top = (align & Qt::AlignVCenter) ? (room.height() - block) / 2 : 0;
  const int inkTop = top + metrics.ascent() + ink.top();
  const int inkBottom = top + (lines - 1) * metrics.lineSpacing() + metrics.ascent() + ink.bottom() + 1;
  const int width = wrap ? metrics.boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, text).width()
                         : metrics.horizontalAdvance(text);
  if (width > room.width()) return QString("needs %1 pixels of width, has %2").arg(width).arg(room.width());
  if (inkTop < 0 || inkBottom > room.height())
    return QString("%1 line(s) need ink rows %2 to %3, it has 0 to %4")
        .arg(lines).arg(inkTop).arg(inkBottom).arg(room.height());
  return {};
}

// "Name: why" for every label, check box, radio button and button whose
// caption does not fit inside it.
std::vector<std::string> CaptionsThatDoNotFit(const QWidget& form) {
  std::vector<std::string> misfits;
  const auto report = [&misfits](const QWidget& control, const QString& why) {
    if (why.isEmpty()) return;
    const QString name = control.objectName().isEmpty() ? control.property("text").toString() : control.objectName();
    misfits.push_back((name + ": " + why).toStdString());
  };
  for (const QLabel* label : form.findChildren<QLabel*>()) {
    report(*label, CutInk(label->fontMetrics(), label->text(), label->contentsRect(), label->wordWrap(),
                          label->alignment()));
  }
  for (const QCheckBox* box : form.findChildren<QCheckBox*>()) {
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    report(*box, CutInk(box->fontMetrics(), box->text(), room, false, Qt::AlignVCenter));
  }
  for (const QRadioButton* button : form.findChildren<QRadioButton*>()) {
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect room = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
    report(*button, CutInk(button->fontMetrics(), button->text(), room, false, Qt::AlignVCenter));
  }
  for (const QPushButton* button : form.findChildren<QPushButton*>()) {
    // The size hint holds the glyph and the caption on one line with the
    // style's margins around them.
    const QSize needed = button->sizeHint();
    if (needed.width() > button->width() || needed.height() > button->height())
      report(*button, QString("needs %1x%2, has %3x%4")
                          .arg(needed.width()).arg(needed.height()).arg(button->width()).arg(button->height()));
  }
  return misfits;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(LabelFit, EveryCaptionFitsItsControlOnTheFontTheWindowGets) {
  TForm1 form;
  SCOPED_TRACE("the window's font is " + QFontInfo(form.font()).family().toStdString());
  EXPECT_EQ(Join(CaptionsThatDoNotFit(form)), "");
}

// Shows that the measurement sees the fault a wider face brings: on DejaVu
// Sans, which is what "Helvetica" becomes without a Helvetica-metric face,
// the scanimage.exe hint loses its end and the PMView hint its last line.
TEST(LabelFit, AWiderFaceCutsTheHints) {
  if (!QFontDatabase::families().contains("DejaVu Sans")) GTEST_SKIP() << "DejaVu Sans is not installed";
  TForm1 form;
  QFont wider = form.font();
  wider.setFamily("DejaVu Sans");
  form.setFont(wider);
  ASSERT_EQ(QFontInfo(form.font()).family(), "DejaVu Sans");
  const std::string misfits = Join(CaptionsThatDoNotFit(form));
  EXPECT_NE(misfits.find("Label9: "), std::string::npos) << misfits;
  EXPECT_NE(misfits.find("Label10: "), std::string::npos) << misfits;
}

}  // namespace
}  // namespace morvid
