/*
 * Turns a waitpid() status into a shell-style status and a failure line: a signal's number plus
 * 128, an exit code as it is, empty on 0.
 */
#include "cmdproc/program_end.h"

#include "platform/process.h"

#include <sys/wait.h>

namespace cmdproc {

ProgramEnd DescribeEnd(std::string_view program, int waitStatus) {
  const std::string name(program);
  if (WIFSIGNALED(waitStatus)) return {128 + WTERMSIG(waitStatus), name + ": " + platform::EndDescription(waitStatus)};
  const int status = WEXITSTATUS(waitStatus);
  if (status == 0) return {};
  return {status, name + ": " + platform::EndDescription(waitStatus)};
}

}  // namespace cmdproc
