#include "cmdproc/program_end.h"

#include "cmdproc/scanimage_status.h"

#include <csignal>
#include <cstring>
#include <sys/wait.h>

namespace cmdproc {

ProgramEnd DescribeEnd(std::string_view program, int waitStatus) {
  const std::string name(program);
  if (WIFSIGNALED(waitStatus)) {
    const int signal = WTERMSIG(waitStatus);
    return {128 + signal, name + ": ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")",
            signal == SIGPIPE};
  }
  const int status = WEXITSTATUS(waitStatus);
  if (status == 0) return {};
  std::string failure = name + ": exit status " + std::to_string(status);
  if (IsScanimage(program)) {
    if (const std::string_view meaning = ScanimageStatusMeaning(status); !meaning.empty()) {
      failure += " (" + std::string(meaning) + ")";
    }
  }
  return {status, std::move(failure), false};
}

}  // namespace cmdproc
