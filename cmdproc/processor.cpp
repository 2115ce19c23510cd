#include "cmdproc/processor.h"

#include "cmdproc/builtins.h"
#include "cmdproc/programs.h"
#include "cmdproc/scanimage_status.h"
#include "platform/os2_names.h"
#include "platform/session/detached_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace cmdproc {
namespace {

// Deep enough for any sensible nesting, shallow enough that a script
// calling itself stops with a message instead of a crash.
constexpr int MaxScriptDepth = 16;

int RedirectedDescriptor(RedirectionKind kind) noexcept {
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

std::string SelfPath() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

}  // namespace

void Processor::Fail(std::string_view message) {
  err_ << "cmd.exe: " << message << std::endl;
  failures_.emplace_back(message);
  status_ = 1;
}

void Processor::RunLine(std::string_view line) {
  const ParsedLine parsed = ParseLine(line);
  switch (parsed.kind) {
    case ParsedLine::Kind::Empty: return;
    case ParsedLine::Kind::Drive: ChangeDrive(*this, parsed.word); return;
    case ParsedLine::Kind::Command:
      if (const Builtin* builtin = FindBuiltin(parsed.word)) {
        builtin->handler(*this, parsed.rest);
        return;
      }
      RunCommand(parsed.command, false);
      return;
  }
}

void Processor::RunScript(std::string_view os2Name) {
  const auto host = platform::HostPath(os2Name);
  if (!host) {
    Fail("cannot read the script " + std::string(os2Name) + ": the drive is not ready");
    return;
  }
  RunScriptFile(*host, os2Name);
}

void Processor::RunScriptFile(const std::string& hostPath, std::string_view os2Name) {
  if (scriptDepth_ >= MaxScriptDepth) {
    Fail("scripts call each other too deeply: " + std::string(os2Name));
    return;
  }
  std::ifstream file(hostPath, std::ios::binary);
  if (!file) {
    Fail("cannot read the script " + std::string(os2Name) + ": " + std::strerror(errno));
    return;
  }
  // The whole script is read first, so that a line that rewrites the
  // script (a Scan while the last one runs) does not change what follows.
  std::ostringstream content;
  content << file.rdbuf();
  std::istringstream lines(content.str());
  ++scriptDepth_;
  std::string line;
  while (!exitRequested_ && std::getline(lines, line)) RunLine(line);
  --scriptDepth_;
}

void Processor::Interact(std::istream& in) {
  std::string line;
  while (!exitRequested_) {
    const auto current = platform::ExpandFileName(".");
    out_ << '[' << current.value_or("?") << "] " << std::flush;
    if (!std::getline(in, line)) break;
    RunLine(line);
  }
}

void Processor::RunCommand(const CommandLine& command, bool detached) {
  if (command.program.empty()) {
    if (command.redirection) Fail("a redirection needs a command before it");
    return;
  }
  const auto found = FindProgram(command.program);
  if (!found) {
    Fail(command.program + ": program not found");
    return;
  }
  if (detached) {
    StartDetached(found->hostPath, found->isScript, command);
    return;
  }
  if (found->isScript) {
    // A script called from a script runs in this processor, as CALL does:
    // its SET and CD lines hold for the lines after it.
    if (command.redirection) {
      Fail("a command script cannot be redirected: " + command.program);
      return;
    }
    RunScriptFile(found->hostPath, command.program);
    return;
  }
  RunWaited(command.program, found->hostPath, command);
}

void Processor::RunWaited(const std::string& program, const std::string& hostPath, const CommandLine& command) {
  int target = -1;
  if (command.redirection) {
    const Redirection& redirection = *command.redirection;
    if (redirection.target.empty()) {
      Fail(program + ": the redirection names no file");
      return;
    }
    const auto host = platform::HostPath(redirection.target);
    if (!host) {
      Fail("cannot open " + redirection.target + ": the drive is not ready");
      return;
    }
    target = open(host->c_str(), OpenFlags(redirection.kind) | O_CLOEXEC, 0666);
    if (target < 0) {
      const int error = errno;
      Fail("cannot open " + redirection.target + ": " + std::strerror(error));
      return;
    }
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (target >= 0) posix_spawn_file_actions_adddup2(&actions, target, RedirectedDescriptor(command.redirection->kind));

  std::vector<std::string> arguments{hostPath};
  for (const std::string& argument : command.arguments) arguments.push_back(HostArgument(argument));
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  out_.flush();
  err_.flush();
  pid_t child = -1;
  const int spawnError = posix_spawn(&child, hostPath.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (target >= 0) close(target);
  if (spawnError != 0) {
    Fail("cannot run " + program + ": " + std::strerror(spawnError));
    return;
  }
  int waitStatus = 0;
  while (waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(waitStatus)) {
    status_ = 128 + WTERMSIG(waitStatus);
    failures_.push_back(program + ": ended by signal " + std::to_string(WTERMSIG(waitStatus)) + " (" +
                        strsignal(WTERMSIG(waitStatus)) + ")");
    return;
  }
  status_ = WEXITSTATUS(waitStatus);
  if (status_ == 0) return;
  std::string failure = program + ": exit status " + std::to_string(status_);
  if (IsScanimage(program)) {
    if (const std::string_view meaning = ScanimageStatusMeaning(status_); !meaning.empty()) {
      failure += " (" + std::string(meaning) + ")";
    }
  }
  failures_.push_back(std::move(failure));
}

void Processor::StartDetached(const std::string& hostPath, bool isScript, const CommandLine& command) {
  if (command.redirection) {
    Fail("a program started with /F cannot be redirected: " + command.program);
    return;
  }
  std::vector<std::string> arguments;
  std::string program = hostPath;
  if (isScript) {
    // A script started on its own gets a processor of its own.
    program = SelfPath();
    const auto name = platform::ExpandFileName(platform::Os2Name(hostPath).value_or(hostPath));
    arguments = {program, "/c " + name.value_or(command.program)};
  } else {
    arguments.push_back(hostPath);
    for (const std::string& argument : command.arguments) arguments.push_back(HostArgument(argument));
  }
  out_.flush();
  err_.flush();
  if (!platform::SpawnDetached(program, arguments, true)) {
    Fail("cannot start " + command.program);
    return;
  }
  status_ = 0;
}

}  // namespace cmdproc
