#include "platform/session/session_handover.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char* ArgumentsVariable = "MORVID_SESSION_ARGUMENTS";
constexpr const char* TitleVariable = "MORVID_SESSION_TITLE";
constexpr const char* BeganVariable = "MORVID_SESSION_BEGAN";

std::optional<std::string> Take(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string taken = value;
  unsetenv(name);
  return taken;
}

}  // namespace

std::vector<std::string> HandoverEnvironment(const SessionHandover& handover) {
  return {std::string(ArgumentsVariable) + '=' + handover.argumentText,
          std::string(TitleVariable) + '=' + handover.title, std::string(BeganVariable) + '=' + handover.beganPath};
}

std::optional<SessionHandover> TakeSessionHandover() {
  auto argumentText = Take(ArgumentsVariable);
  auto title = Take(TitleVariable);
  auto beganPath = Take(BeganVariable);
  if (!argumentText || !title || !beganPath) return std::nullopt;
  return SessionHandover{std::move(*argumentText), std::move(*title), std::move(*beganPath)};
}

bool SignalSessionBegun(const std::string& beganPath) {
  // Without a reader, opening for writing without blocking fails: that is
  // how a given-up start shows itself.
  const int fifo = open(beganPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fifo < 0) return false;
  constexpr char begun[] = "begun\n";
  ssize_t written = 0;
  while ((written = write(fifo, begun, sizeof begun - 1)) < 0 && errno == EINTR) {
  }
  close(fifo);
  return written == static_cast<ssize_t>(sizeof begun - 1);
}

std::string WindowTitleSequence(const std::string& title) {
  std::string sequence = "\033]2;";
  for (const char character : title)
    if (static_cast<unsigned char>(character) >= 0x20 && character != 0x7f) sequence += character;
  return sequence + '\007';
}

}  // namespace platform
