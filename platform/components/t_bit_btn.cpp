#include "platform/components/t_bit_btn.h"

#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace platform {
namespace {

constexpr int GlyphToCaption = 4;

// Qt gives Return and Enter to a push button only as a dialog's default
// candidate, and a form is no dialog. Here they are Space, handled by Qt's
// own Space: the button goes down at the key's first press and is pressed
// when that key is let go. A held key, whose repeats come as presses,
// presses once; a key whose press went elsewhere (to the box it answered)
// presses nothing where its repeats and its release land.
bool IsPlainEnter(const QKeyEvent& event) {
  const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
  return enter && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

template <typename Handler>
void WithEnterAsSpace(QKeyEvent* event, Handler handler) {
  if (!IsPlainEnter(*event)) return handler(event);
  QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), event->isAutoRepeat());
  handler(&space);
  event->setAccepted(space.isAccepted());
}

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
  WithEnterAsSpace(event, [this](QKeyEvent* key) { QPushButton::keyPressEvent(key); });
}

void TBitBtn::keyReleaseEvent(QKeyEvent* event) {
  WithEnterAsSpace(event, [this](QKeyEvent* key) { QPushButton::keyReleaseEvent(key); });
}

}  // namespace platform
