// A program run for what it answers: a question to scanimage, in cmd.exe
// or in the window, within a time limit. The blocking RunForAnswer for a
// caller that can wait; its pieces, the start and the end of the group, for
// one that reads the answer in an event loop (platform/session/
// program_answer.h).
//
//   ProcessStart start{"/usr/bin/scanimage", {"scanimage", "-L"}};
//   const RunAnswer answer = RunForAnswer(start, std::chrono::seconds(10));
//   if (answer.Succeeded()) Read(answer.output);
//
// Contract: the program gets no input, nothing is handed to a shell, and
// it leads a process group of its own, so that all it started can be ended
// with it. RunForAnswer kills whatever of the group is still there once
// the answer is in or the limit has passed, and only then reaps the
// program, so that its pid cannot yet name anyone else's group.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>

#include "platform/process.h"
#include "platform/unique_fd.h"

namespace platform {

// Where the program's error output goes.
enum class ErrorOutput {
  Dropped,      // to /dev/null
  InTheAnswer,  // into the answer, with its standard output
};

// A program started to be asked something.
struct AskedProgram {
  pid_t pid = -1;   // it leads the process group of that number
  int error = 0;    // errno of the failed start when pid is -1
  UniqueFd answer;  // the read end of its output, which only the program holds open
};

// Starts `start` with input from /dev/null and its output into a pipe of
// ours, its error output as `errors` says, in a process group of its own
// (a session of its own when `start` asks for one, which leads a group too).
[[nodiscard]] AskedProgram StartAsked(ProcessStart start, ErrorOutput errors);

// Kills an asked program and all it started. Only before the program is
// reaped: a reaped pid may lead someone else's group by then.
void KillGroup(pid_t leader);

struct RunAnswer {
  enum class Outcome {
    Ended,     // its output ended within the limit
    TimedOut,  // its output was still open at the limit
    NotRun,    // it could not be started, or its output could not be read
  };
  Outcome outcome = Outcome::NotRun;
  std::optional<int> status;  // the wait status, when it ran and its end could be learnt
  std::string output;         // its standard output, as far as it was read
  int error = 0;              // why, when not run

  // It answered in time and ended with exit status 0.
  [[nodiscard]] bool Succeeded() const {
    return outcome == Outcome::Ended && status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  }
};

// Runs `start` until its output ends or `limit` passes, its error output
// dropped. Its answer is complete when its output ends: what of its group
// still runs then is killed, the program itself too when it has closed its
// output without ending (its status then tells the kill).
[[nodiscard]] RunAnswer RunForAnswer(const ProcessStart& start, std::chrono::milliseconds limit);

}  // namespace platform
