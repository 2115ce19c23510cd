#include "cmdproc/redirection.h"

#include "platform/os2_names.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cmdproc {
namespace {

int RedirectedStream(RedirectionKind kind) noexcept {
  switch (kind) {
    case RedirectionKind::Input: return STDIN_FILENO;
    case RedirectionKind::Error: return STDERR_FILENO;
    case RedirectionKind::Output:
    case RedirectionKind::Append: return STDOUT_FILENO;
  }
  return STDOUT_FILENO;
}

int OpenFlags(RedirectionKind kind) noexcept {
  switch (kind) {
    case RedirectionKind::Input: return O_RDONLY;
    case RedirectionKind::Append: return O_WRONLY | O_CREAT | O_APPEND;
    case RedirectionKind::Output:
    case RedirectionKind::Error: return O_WRONLY | O_CREAT | O_TRUNC;
  }
  return O_RDONLY;
}

constexpr int PipeSize = 1 << 20;

RedirectionOpening Failure(std::string text) { return {std::nullopt, std::move(text)}; }

}  // namespace

RedirectionOpening OpenRedirection(const Redirection& redirection, std::string_view program) {
  if (redirection.target.empty()) return Failure(std::string(program) + ": the redirection names no file");
  const auto host = platform::HostPath(redirection.target);
  if (!host) return Failure("cannot open " + redirection.target + ": the drive is not ready");
  struct stat before {};
  const bool existedBefore = lstat(host->c_str(), &before) == 0;
  UniqueFd file(open(host->c_str(), OpenFlags(redirection.kind) | O_CLOEXEC, 0666));
  if (!file) return Failure("cannot open " + redirection.target + ": " + std::strerror(errno));

  ReadyRedirection ready;
  ready.replacement.stream = RedirectedStream(redirection.kind);
  if (redirection.kind == RedirectionKind::Input) {
    ready.childEnd = std::move(file);
  } else {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
      return Failure("cannot redirect into " + redirection.target + ": " + std::strerror(errno));
    // A larger pipe wakes the processor less often; where the system
    // refuses the size, the default one works as well.
    fcntl(ends[0], F_SETPIPE_SZ, PipeSize);
    ready.pipeRead.Reset(ends[0]);
    ready.childEnd.Reset(ends[1]);
    ready.created = NoteIfCreated(*host, existedBefore, file.Get());
    ready.file = std::move(file);
  }
  ready.replacement.source = ready.childEnd.Get();
  return {std::move(ready), {}};
}

}  // namespace cmdproc
