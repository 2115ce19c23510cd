#include "cmdproc/program_end.h"

#include "cmdproc/scanimage_status.h"
#include "platform/process.h"

#include <csignal>
#include <sys/wait.h>

namespace cmdproc {

ProgramEnd DescribeEnd(std::string_view program, int waitStatus) {
  const std::string name(program);
  if (WIFSIGNALED(waitStatus)) {
    const int signal = WTERMSIG(waitStatus);
    return {128 + signal, name + ": " + platform::EndDescription(waitStatus), signal == SIGPIPE};
  }
  const int status = WEXITSTATUS(waitStatus);
  if (status == 0) return {};
  std::string failure = name + ": " + platform::EndDescription(waitStatus);
  if (IsScanimage(program)) {
    if (const std::string_view meaning = ScanimageStatusMeaning(status); !meaning.empty()) {
      failure += " (" + std::string(meaning) + ")";
    }
  }
  return {status, std::move(failure), false};
}

}  // namespace cmdproc
