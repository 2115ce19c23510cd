/*
 * Keeps one installed backend pointer, which it does not own; StartSession hands each request to
 * it, or fails with a message when none is installed.
 */
#include "platform/session/session.h"

namespace platform {
namespace {

SessionBackend* installed = nullptr;

}  // namespace

SessionBackend* SetSessionBackend(SessionBackend* backend) noexcept {
  SessionBackend* previous = installed;
  installed = backend;
  return previous;
}

SessionStart StartSession(const SessionRequest& request) {
  if (installed == nullptr) return {false, "nothing here starts sessions"};
  return installed->Start(request);
}

}  // namespace platform
