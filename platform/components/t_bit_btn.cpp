#include "platform/components/t_bit_btn.h"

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

}  // namespace platform
