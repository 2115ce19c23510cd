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

bool StartSession(const SessionRequest& request) { return installed != nullptr && installed->Start(request); }

}  // namespace platform
