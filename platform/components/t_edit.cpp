/*
 * Builds TEdit on QLineEdit. The constructor sets the default size and the 255-character limit,
 * and forwards textChanged as OnChange only once showEvent has set shown_. keyPressEvent drops
 * printable keys outside the number set while numbersOnly_ is on.
 */
#include "platform/components/t_edit.h"

#include <QKeyEvent>

namespace platform {
namespace {

[[nodiscard]] bool IsNumberKey(QChar character) {
  return (character >= u'0' && character <= u'9') || character == u'+' || character == u'-' ||
         character == u'.';
}

}  // namespace

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
  resize(100, 20);
  setMaxLength(LongestText);
  // Texts given before the window is shown are its starting contents, not
  // changes.
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (shown_) emit OnChange();
  });
}

std::string TEdit::Text() const { return text().toStdString(); }

void TEdit::SetText(std::string_view text) {
  setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void TEdit::keyPressEvent(QKeyEvent* event) {
  const QString typed = event->text();
  const bool printable = !typed.isEmpty() && typed.front().isPrint();
  // Keys with no printable text, such as Backspace or the arrows, pass through; a text of more
  // than one character is refused whole.
  if (numbersOnly_ && printable && !(typed.size() == 1 && IsNumberKey(typed.front()))) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TEdit::showEvent(QShowEvent* event) {
  shown_ = true;
  QLineEdit::showEvent(event);
}

}  // namespace platform
