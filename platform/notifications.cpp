/*
 * Keeps one process-wide backend pointer: SetNotificationBackend swaps it, and Notify forwards to
 * it or does nothing when none is set.
 */
#include "platform/notifications.h"

namespace platform {
namespace {

NotificationBackend* current = nullptr;

}  // namespace

NotificationBackend* SetNotificationBackend(NotificationBackend* backend) noexcept {
  NotificationBackend* previous = current;
  current = backend;
  return previous;
}

void Notify(const Notification& notification) {
  if (current != nullptr) current->Notify(notification);
}

}  // namespace platform
