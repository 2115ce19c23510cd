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
// when that key is let go.
bool IsPlainEnter(const QKeyEvent& event) {
  const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
  return enter && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool PressesTheButton(const QKeyEvent& event) {
  return IsPlainEnter(event) || event.key() == Qt::Key_Space || event.key() == Qt::Key_Select;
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

// A held key's repeats must not press the button again, nor must the
// repeats and the release of a key whose press went elsewhere (to the box
// it answered, a key that xdotool left held) press it at all. X sends each
// repeat as a release and a press at one server time, and Qt marks such a
// pair as repeated only when the press has come by the time it reads the
// release: a pair it missed is known by that one time alone. So a press at
// the time of its key's last release never puts the button down (a press
// that comes without a time is judged by its mark alone), and only the
// release of the key whose own press did presses it.
void TBitBtn::keyPressEvent(QKeyEvent* event) {
  if (!PressesTheButton(*event)) return QPushButton::keyPressEvent(event);
  const KeyAt pressed{event->key(), event->nativeScanCode(), event->timestamp()};
  const bool repeat = event->isAutoRepeat() ||
                      (pressed.time != 0 && lastRelease_ && lastRelease_->key == pressed.key &&
                       lastRelease_->scanCode == pressed.scanCode && lastRelease_->time == pressed.time);
  if (repeat) return event->accept();
  downBy_ = pressed;
  WithEnterAsSpace(event, [this](QKeyEvent* key) { QPushButton::keyPressEvent(key); });
}

void TBitBtn::keyReleaseEvent(QKeyEvent* event) {
  if (!PressesTheButton(*event)) return QPushButton::keyReleaseEvent(event);
  lastRelease_ = KeyAt{event->key(), event->nativeScanCode(), event->timestamp()};
  const bool ownPress = !event->isAutoRepeat() && downBy_ && downBy_->key == lastRelease_->key &&
                        downBy_->scanCode == lastRelease_->scanCode;
  if (!ownPress) return event->accept();
  downBy_.reset();
  WithEnterAsSpace(event, [this](QKeyEvent* key) { QPushButton::keyReleaseEvent(key); });
}

}  // namespace platform
