// A message backend for tests: records every box and alarm in order and
// answers boxes from a queue (Cancel once the queue is empty).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/messages.h"

namespace platform {

class ScriptedMessages : public MessageBackend {
 public:
  struct Event {
    std::string text;  // "<alarm>" for the note alarm
    MessageKind kind = MessageKind::Information;
    MessageButtons buttons = MessageButtons::Ok;
    bool operator==(const Event&) const = default;
  };

  // Installs itself for its lifetime and puts the previous backend back.
  ScriptedMessages() : previous_(SetMessageBackend(this)) {}
  ~ScriptedMessages() override { SetMessageBackend(previous_); }
  ScriptedMessages(const ScriptedMessages&) = delete;
  ScriptedMessages& operator=(const ScriptedMessages&) = delete;

  void Answer(MessageResult result) { answers_.push_back(result); }

  MessageResult Show(std::string_view text, MessageKind kind, MessageButtons buttons) override {
    events.push_back({std::string(text), kind, buttons});
    if (answers_.empty()) return MessageResult::Cancel;
    const MessageResult result = answers_.front();
    answers_.pop_front();
    return result;
  }
  void NoteAlarm() override { events.push_back({"<alarm>", MessageKind::Information, MessageButtons::Ok}); }

  std::vector<Event> events;

 private:
  MessageBackend* previous_;
  std::deque<MessageResult> answers_;
};

}  // namespace platform
