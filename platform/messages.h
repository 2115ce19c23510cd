// Message boxes and the note alarm, reached through one replaceable backend
// so that code without a window toolkit can show them, and tests can answer
// them without a screen.
//
//   platform::ShowMessage("Enter Scanner name", platform::MessageKind::Error,
//                         platform::MessageButtons::Ok);
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Each kind has its own caption and icon: "Warning", "Error",
// "Information", "Confirm" and "Critical Error".
enum class MessageKind { Warning, Error, Information, Confirmation, Critical };
enum class MessageButtons { Ok, YesNo };
// Cancel: the box was left without pressing a button.
enum class MessageResult { Ok, Yes, No, Cancel };

[[nodiscard]] std::string_view MessageCaption(MessageKind kind) noexcept;

class MessageBackend {
 public:
  virtual ~MessageBackend() = default;
  virtual MessageResult Show(std::string_view text, MessageKind kind, MessageButtons buttons) = 0;
  virtual void NoteAlarm() = 0;
};

// Installs the backend that ShowMessage and NoteAlarm use; returns the one
// it replaces. With none installed, messages go to standard error, answer
// Cancel, and the alarm is silent.
MessageBackend* SetMessageBackend(MessageBackend* backend) noexcept;

// Shows a modal box and returns the button pressed.
MessageResult ShowMessage(std::string_view text, MessageKind kind, MessageButtons buttons);
// The desktop's short "note" sound.
void NoteAlarm();

}  // namespace platform
