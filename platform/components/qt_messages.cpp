#include "platform/components/qt_messages.h"

#include <QApplication>
#include <QPushButton>

namespace platform {
namespace {

// Warnings, errors and critical errors all show the stop hand.
QMessageBox::Icon IconOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Confirmation: return QMessageBox::Question;
    case MessageKind::Warning:
    case MessageKind::Error:
    case MessageKind::Critical: return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

QString MnemonicLabel(std::string_view label) {
  QString result;
  for (const QChar character : QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()))) {
    if (character == u'~') {
      result += u'&';
    } else if (character == u'&') {
      result += QStringLiteral("&&");
    } else {
      result += character;
    }
  }
  return result;
}

MessageResult ShowBox(const QString& caption, const QString& text, QMessageBox::Icon icon,
                      MessageButtons buttons) {
  QMessageBox box(icon, caption, text, QMessageBox::NoButton, QApplication::activeWindow());
  // Texts carry file names and what a scanner calls its modes: shown as
  // they are, never read as markup.
  box.setTextFormat(Qt::PlainText);
  QPushButton* ok = nullptr;
  QPushButton* yes = nullptr;
  QPushButton* no = nullptr;
  if (buttons == MessageButtons::Ok) {
    ok = box.addButton(MnemonicLabel("~Ok"), QMessageBox::AcceptRole);
  } else {
    yes = box.addButton(MnemonicLabel("~Yes"), QMessageBox::YesRole);
    no = box.addButton(MnemonicLabel("~No"), QMessageBox::NoRole);
  }
  // Escape and the close button must answer Cancel, not one of the shown
  // buttons, so they go to a button that is never on screen.
  QPushButton* leave = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  leave->hide();
  box.setEscapeButton(leave);
  box.exec();
  const QAbstractButton* pressed = box.clickedButton();
  if (pressed == nullptr) return MessageResult::Cancel;
  if (pressed == ok) return MessageResult::Ok;
  if (pressed == yes) return MessageResult::Yes;
  if (pressed == no) return MessageResult::No;
  return MessageResult::Cancel;
}

MessageResult QtMessages::Show(std::string_view text, MessageKind kind, MessageButtons buttons) {
  const std::string_view caption = MessageCaption(kind);
  return ShowBox(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                 QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), IconOf(kind),
                 buttons);
}

void QtMessages::NoteAlarm() { QApplication::beep(); }

}  // namespace platform
