/*
 * Moves the calling thread into a new network namespace, then brings that namespace's loopback
 * interface up through a datagram socket used only for interface ioctls. Each failure returns a
 * message ending in errno's text, and success returns nothing.
 */
#include "testsupport/private_network.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/unique_fd.h"

namespace testsupport {

std::optional<std::string> EnterPrivateNetwork() {
  if (geteuid() != 0) return "a private network namespace needs root";
  if (unshare(CLONE_NEWNET) != 0) return std::string("unshare(CLONE_NEWNET) failed: ") + std::strerror(errno);
  // A new namespace starts with its loopback interface down.
  const platform::UniqueFd control(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!control) return std::string("no socket in the new namespace: ") + std::strerror(errno);
  ifreq loopback{};
  // The zeroed ifreq and a copy of at most IFNAMSIZ - 1 bytes keep the name terminated.
  std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
  std::optional<std::string> failure;
  if (ioctl(control.Get(), SIOCGIFFLAGS, &loopback) != 0) {
    failure = std::string("the new namespace has no loopback interface: ") + std::strerror(errno);
  } else {
    // The flags are read first and IFF_UP is added, so the set call keeps all the others.
    loopback.ifr_flags = static_cast<short>(loopback.ifr_flags | IFF_UP);
    if (ioctl(control.Get(), SIOCSIFFLAGS, &loopback) != 0)
      failure = std::string("the loopback interface does not come up: ") + std::strerror(errno);
  }
  return failure;
}

}  // namespace testsupport
