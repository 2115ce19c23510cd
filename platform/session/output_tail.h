// The last lines a child wrote to a pipe of ours, kept to tell a failure:
// a windowless session's output, or what a terminal said on its standard
// error before giving up. The pipe is drained in the event loop for as
// long as the tail lives, so the writer never blocks on a full pipe.
//
//   auto* tail = new OutputTail(std::move(readEnd), parent);
//   ShowError("... ended:\n" + tail->LastLines());
#pragma once

#include <QObject>
#include <string>

#include "platform/unique_fd.h"

class QSocketNotifier;

namespace platform {

class OutputTail : public QObject {
 public:
  OutputTail(UniqueFd descriptor, QObject* parent);
  OutputTail(const OutputTail&) = delete;
  OutputTail& operator=(const OutputTail&) = delete;

  // What is left to read now, then the last `lines` lines, control
  // characters other than line ends shown as "?".
  [[nodiscard]] std::string LastLines(int lines = 12);

 private:
  static constexpr std::size_t MaxKept = 4096;

  void Drain();

  UniqueFd descriptor_;
  QSocketNotifier* notifier_;
  std::string kept_;
};

}  // namespace platform
