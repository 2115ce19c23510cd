// A program asked something in the background: started as our child in a
// session of its own, all it writes collected until it ends, within a
// time limit, all in the event loop. Started and ended as a blocking
// question is (platform/run_for_answer.h).
//
//   new ProgramAnswer({"/usr/bin/scanimage", {"scanimage", "-d", "test:0", "-A"}}, 20s,
//                     [](const ProgramAnswer::Result& result) { ... }, parent);
//
// `done` is called once, from the event loop, never from the constructor:
// with the exit status and the output when the program ended in time;
// with no status when it could not be started or was ended at the limit
// (it and all it started are killed then). The object removes itself after
// `done`; destroyed earlier, it kills the program and all it started, and
// tells nothing.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

#include "platform/process.h"
#include "platform/unique_fd.h"

class QSocketNotifier;

namespace platform {

class ChildWatch;

class ProgramAnswer : public QObject {
 public:
  struct Result {
    std::optional<int> status;  // the wait status; nothing when not started or out of time
    std::string output;         // standard output and error together
  };

  // `start` gets its standard streams and its session from the question.
  ProgramAnswer(const ProcessStart& start, std::chrono::milliseconds limit, std::function<void(const Result&)> done,
                QObject* parent);
  ~ProgramAnswer() override;
  ProgramAnswer(const ProgramAnswer&) = delete;
  ProgramAnswer& operator=(const ProgramAnswer&) = delete;

 private:
  void ReadAvailable();
  // Kills the program and all it started, unless it has been reaped.
  void KillUnlessReaped() const;
  void Finish();

  pid_t pid_ = -1;
  UniqueFd output_;
  QSocketNotifier* notifier_ = nullptr;
  QPointer<ChildWatch> watch_;
  QTimer limit_;
  Result result_;
  bool outputEnded_ = false;
  bool childEnded_ = false;
  std::function<void(const Result&)> done_;
};

}  // namespace platform
