// Message boxes and the note alarm on Qt: the backend that the program
// installs for platform/messages.h.
#pragma once

#include <QMessageBox>
#include <QString>
#include <string_view>

#include "platform/messages.h"

namespace platform {

class QtMessages : public MessageBackend {
 public:
  MessageResult Show(std::string_view text, MessageKind kind, MessageButtons buttons) override;
  void NoteAlarm() override;
};

// A button label with its "~" mnemonic marker turned into Qt's "&" ("~Yes"
// is "&Yes"); a literal "&" stays visible.
[[nodiscard]] QString MnemonicLabel(std::string_view label);

// A modal box over the active window with the given caption, text, icon and
// buttons ("~Ok", or "~Yes" and "~No"); leaving it other than by a button
// answers Cancel.
MessageResult ShowBox(const QString& caption, const QString& text, QMessageBox::Icon icon,
                      MessageButtons buttons);

}  // namespace platform
