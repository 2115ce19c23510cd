#include "cmdproc/program_end.h"

#include <csignal>
#include <cstring>
#include <sys/wait.h>

namespace cmdproc {

ProgramEnd DescribeEnd(std::string_view program, int waitStatus) {
  const std::string name(program);
  if (WIFSIGNALED(waitStatus)) {
    const int signal = WTERMSIG(waitStatus);
    return {128 + signal, name + ": ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")"};
  }
  const int status = WEXITSTATUS(waitStatus);
  if (status == 0) return {};
  return {status, name + ": exit status " + std::to_string(status)};
}

}  // namespace cmdproc
