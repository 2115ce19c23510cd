/*
 * Routes every message box and note alarm through one backend pointer, which starts at a fallback
 * that prints to standard error. SetMessageBackend swaps that pointer.
 */
#include "platform/messages.h"

#include <cstdio>

namespace platform {
namespace {

// Without a window toolkit a message must still reach the user somewhere.
class StandardErrorMessages : public MessageBackend {
 public:
  MessageResult Show(std::string_view text, MessageKind kind, MessageButtons) override {
    const std::string_view caption = MessageCaption(kind);
    // The lengths are passed explicitly because neither view needs to end in a null; every
    // question, YesNo included, gets Cancel.
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    return MessageResult::Cancel;
  }
  void NoteAlarm() override {}
};

StandardErrorMessages fallback;
MessageBackend* current = &fallback;

}  // namespace

std::string_view MessageCaption(MessageKind kind) noexcept {
  switch (kind) {
    case MessageKind::Warning: return "Warning";
    case MessageKind::Error: return "Error";
    case MessageKind::Information: return "Information";
    case MessageKind::Confirmation: return "Confirm";
    case MessageKind::Critical: return "Critical Error";
  }
  return "";
}

MessageBackend* SetMessageBackend(MessageBackend* backend) noexcept {
  MessageBackend* previous = current;
  current = backend ? backend : &fallback;
  // The fallback is never handed out, so passing the returned pointer back, nullptr included,
  // restores what was there; no installed backend is ever deleted here.
  return previous == &fallback ? nullptr : previous;
}

MessageResult ShowMessage(std::string_view text, MessageKind kind, MessageButtons buttons) {
  return current->Show(text, kind, buttons);
}

void NoteAlarm() { current->NoteAlarm(); }

}  // namespace platform
