#include "cmdproc/child_process.h"

#include "cmdproc/interruptions.h"

#include <iterator>

namespace cmdproc {

SpawnResult SpawnChild(const std::string& path, const std::vector<std::string>& arguments,
                       const std::vector<StreamReplacement>& replacements) {
  platform::ProcessStart start{path, arguments};
  start.replacements = replacements;
  start.defaultSignals.assign(std::begin(WriteFailureSignals), std::end(WriteFailureSignals));
  start.defaultSignals.insert(start.defaultSignals.end(), std::begin(ProgramSignals), std::end(ProgramSignals));
  const platform::StartedProcess started = platform::StartProcess(start);
  return {started.pid, started.error};
}

std::optional<int> WaitForChild(pid_t pid, const std::function<void()>& tick) {
  return platform::WaitForExit(pid, tick);
}

}  // namespace cmdproc
