#include "platform/components/t_bit_btn.h"

#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace platform {
namespace {

constexpr int GlyphToCaption = 4;

}  // namespace

void TBitBtn::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  painter.drawControl(QStyle::CE_PushButtonBevel, option);

  const int captionWidth = fontMetrics().horizontalAdvance(text());
  const int glyphWidth = glyph_.isNull() ? 0 : glyph_.width() + GlyphToCaption;
  int left = (width() - glyphWidth - captionWidth) / 2;
  int top = 0;
  if (isDown()) {
    left += style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this);
    top += style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this);
  }
  if (!glyph_.isNull()) painter.drawPixmap(left, top + (height() - glyph_.height()) / 2, glyph_);
  painter.drawItemText(QRect(left + glyphWidth, top, captionWidth, height()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, palette(), isEnabled(), text(),
                       QPalette::ButtonText);

  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

void TBitBtn::keyPressEvent(QKeyEvent* event) {
  // Qt gives Return and Enter to a push button only as a dialog's default
  // candidate, and a form is no dialog. A held key presses once: one Scan,
  // not a row of them.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    if (!event->isAutoRepeat()) click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

}  // namespace platform
