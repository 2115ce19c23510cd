// A message backend for tests: records every box and alarm in order and
// answers boxes from a queue (Cancel once the queue is empty).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/messages.h"

namespace testsupport {

class ScriptedMessages : public platform::MessageBackend {
 public:
  struct Event {
    std::string text;  // "<alarm>" for the note alarm
    platform::MessageKind kind = platform::MessageKind::Information;
    platform::MessageButtons buttons = platform::MessageButtons::Ok;
    bool operator==(const Event&) const = default;
  };

  // Installs itself for its lifetime and puts the previous backend back.
  ScriptedMessages() : previous_(platform::SetMessageBackend(this)) {}
  ~ScriptedMessages() override { platform::SetMessageBackend(previous_); }
  ScriptedMessages(const ScriptedMessages&) = delete;
  ScriptedMessages& operator=(const ScriptedMessages&) = delete;

  void Answer(platform::MessageResult result) { answers_.push_back(result); }

  platform::MessageResult Show(std::string_view text, platform::MessageKind kind,
                               platform::MessageButtons buttons) override {
    events.push_back({std::string(text), kind, buttons});
    if (answers_.empty()) return platform::MessageResult::Cancel;
    const platform::MessageResult result = answers_.front();
    answers_.pop_front();
    return result;
  }
  void NoteAlarm() override {
    events.push_back({"<alarm>", platform::MessageKind::Information, platform::MessageButtons::Ok});
  }

  std::vector<Event> events;

 private:
  platform::MessageBackend* previous_;
  std::deque<platform::MessageResult> answers_;
};

}  // namespace testsupport
