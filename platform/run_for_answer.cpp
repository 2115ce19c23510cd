#include "platform/run_for_answer.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>
#include <utility>

namespace platform {

AskedProgram StartAsked(ProcessStart start, ErrorOutput errors) {
  Pipe pipe = OpenPipe();
  if (!pipe.readEnd) return {-1, errno, UniqueFd()};
  start.nullStreams.push_back(STDIN_FILENO);
  start.replacements.push_back({STDOUT_FILENO, pipe.writeEnd.Get()});
  if (errors == ErrorOutput::InTheAnswer) {
    start.replacements.push_back({STDERR_FILENO, pipe.writeEnd.Get()});
  } else {
    start.nullStreams.push_back(STDERR_FILENO);
  }
  if (start.grouping == ProcessStart::Grouping::Ours) start.grouping = ProcessStart::Grouping::NewGroup;
  const StartedProcess started = StartProcess(start);
  if (started.pid < 0) return {-1, started.error, UniqueFd()};
  // Only the program writes now: its end is the pipe's end.
  pipe.writeEnd.Reset();
  return {started.pid, 0, std::move(pipe.readEnd)};
}

void KillGroup(pid_t leader) { kill(-leader, SIGKILL); }

RunAnswer RunForAnswer(const ProcessStart& start, std::chrono::milliseconds limit) {
  RunAnswer answer;
  const AskedProgram asked = StartAsked(start, ErrorOutput::Dropped);
  if (asked.pid < 0) {
    answer.error = asked.error;
    return answer;
  }
  const bool ended = ReadToEnd(asked.answer.Get(), std::chrono::steady_clock::now() + limit, answer.output);
  const int readError = errno;
  // Its answer is in, or will not come: whatever of the group is still
  // there (the program itself, a child stuck after closing its output, a
  // helper it left behind) is not waited for.
  KillGroup(asked.pid);
  answer.status = WaitForExit(asked.pid);
  if (ended) {
    answer.outcome = RunAnswer::Outcome::Ended;
  } else if (readError == ETIMEDOUT) {
    answer.outcome = RunAnswer::Outcome::TimedOut;
  } else {
    // A read that failed otherwise says nothing of the question: no answer.
    answer.error = readError;
  }
  return answer;
}

}  // namespace platform
