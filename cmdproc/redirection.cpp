/*
 * Turns a parsed redirection into an open descriptor and the standard stream it replaces in the
 * program. The target is first mapped to a host path. A ">" goes through a ReplacedFile kept in
 * the result, so the name changes only when the caller commits it. Other kinds open the named file
 * directly. Every failure returns nothing ready and a message that quotes the target as written.
 */
#include "cmdproc/redirection.h"

#include "platform/os2_names.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
  // Reached only by a value outside the enumerators, since each case returns.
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

RedirectionOpening Failure(std::string text) { return {std::nullopt, std::move(text)}; }

}  // namespace

RedirectionOpening OpenRedirection(const Redirection& redirection, std::string_view program) {
  // With no file name to quote, the message names the program instead.
  if (redirection.target.empty()) return Failure(std::string(program) + ": the redirection names no file");
  const auto host = platform::HostPath(redirection.target);
  if (!host) return Failure("cannot open " + redirection.target + ": the drive is not ready");
  ReadyRedirection ready;
  ready.replacement.stream = RedirectedStream(redirection.kind);
  if (redirection.kind == RedirectionKind::Output) {
    ReplacedFile output = ReplacedFile::Open(*host, platform::OtherEntries::LinkReplaced);
    if (!output.Ready()) return Failure("cannot open " + redirection.target + ": " + output.Failure());
    ready.replacement.source = output.Descriptor();
    // The ReplacedFile moves into the result, so its descriptor stays open while the program
    // writes.
    ready.output.emplace(std::move(output));
  } else {
    // The umask narrows mode 0666 when the file is created.
    ready.file.Reset(open(host->c_str(), OpenFlags(redirection.kind) | O_CLOEXEC, 0666));
    if (!ready.file) return Failure("cannot open " + redirection.target + ": " + std::strerror(errno));
    ready.replacement.source = ready.file.Get();
  }
  return {std::move(ready), {}};
}

}  // namespace cmdproc
