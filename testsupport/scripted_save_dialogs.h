// A save-dialog backend for tests: records every run in order and answers
// from a queue (not confirmed once the queue is empty), so no test ever
// waits on a modal dialog.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/components/t_save_dialog.h"

namespace testsupport {

class ScriptedSaveDialogs : public platform::SaveDialogBackend {
 public:
  // Installs itself for its lifetime and puts the previous backend back.
  ScriptedSaveDialogs() : previous_(platform::SetSaveDialogBackend(this)) {}
  ~ScriptedSaveDialogs() override { platform::SetSaveDialogBackend(previous_); }
  ScriptedSaveDialogs(const ScriptedSaveDialogs&) = delete;
  ScriptedSaveDialogs& operator=(const ScriptedSaveDialogs&) = delete;

  // The next run confirms this OS/2-style file name.
  void Confirm(std::string fileName) { answers_.emplace_back(std::move(fileName)); }
  // The next run is cancelled.
  void Cancel() { answers_.emplace_back(std::nullopt); }

  std::optional<std::string> Run(const platform::SaveDialogRun& run, QWidget*) override {
    runs.push_back(run);
    if (answers_.empty()) return std::nullopt;
    std::optional<std::string> answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }

  std::vector<platform::SaveDialogRun> runs;

 private:
  platform::SaveDialogBackend* previous_;
  std::deque<std::optional<std::string>> answers_;
};

}  // namespace testsupport
