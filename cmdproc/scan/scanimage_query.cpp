#include "cmdproc/scan/scanimage_query.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process.h"

namespace cmdproc {

ScanimageAnswer AskScanimage(const std::string& scanimage, const std::vector<std::string>& arguments,
                             std::chrono::milliseconds limit) {
  ScanimageAnswer answer;
  platform::Pipe output = platform::OpenPipe();
  if (!output.readEnd) return answer;

  platform::ProcessStart start{scanimage, {scanimage}};
  start.arguments.insert(start.arguments.end(), arguments.begin(), arguments.end());
  start.nullStreams = {STDIN_FILENO, STDERR_FILENO};
  start.replacements = {{STDOUT_FILENO, output.writeEnd.Get()}};
  // A group of its own, so that a time-out ends whatever it started too;
  // and gone with the processor, should that be killed while it asks.
  start.grouping = platform::ProcessStart::Grouping::NewGroup;
  start.endsWithParent = true;
  const platform::StartedProcess child = platform::StartProcess(start);
  output.writeEnd.Reset();
  if (child.pid < 0) return answer;

  const bool ended = platform::ReadToEnd(output.readEnd.Get(), std::chrono::steady_clock::now() + limit, answer.output);
  const bool timedOut = !ended && errno == ETIMEDOUT;
  // Its answer is read; whatever of the group is still there (a child stuck
  // after closing its output, a helper it left behind) is not waited for.
  kill(-child.pid, SIGKILL);
  const std::optional<int> status = platform::WaitForExit(child.pid);
  // A read that failed otherwise says nothing of the scanner: no answer.
  if (ended) answer.outcome = ScanimageAnswer::Outcome::Ended;
  if (timedOut) answer.outcome = ScanimageAnswer::Outcome::TimedOut;
  answer.succeeded = ended && status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  return answer;
}

}  // namespace cmdproc
