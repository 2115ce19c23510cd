#include "platform/session/spawned_child.h"

#include <unistd.h>

#include "platform/process.h"

namespace platform {

SpawnedChild SpawnChild(const ChildStart& start) {
  ProcessStart process{start.program, start.arguments};
  process.extraEnvironment = start.extraEnvironment;
  // One element pushed, not assigned from a list: GCC 14 misreads that copy
  // (-Warray-bounds on the list's one-int array).
  process.nullStreams.push_back(STDIN_FILENO);
  if (start.outputDescriptor >= 0) {
    process.replacements = {{STDOUT_FILENO, start.outputDescriptor}, {STDERR_FILENO, start.outputDescriptor}};
  }
  process.grouping = ProcessStart::Grouping::NewSession;
  process.directory = start.directory;
  const StartedProcess started = StartProcess(process);
  if (started.pid < 0) return {-1, UniqueFd(), started.error};
  // Our unreaped child keeps its pid, so the descriptor names the right one.
  return {started.pid, UniqueFd(OpenProcessDescriptor(started.pid)), 0};
}

}  // namespace platform
