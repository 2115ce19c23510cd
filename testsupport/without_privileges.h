// Root passes every permission check. Clearing the effective capabilities
// for a while makes a read-only file or directory read-only for root too;
// for other users it changes nothing. Capabilities are per thread: the
// guarded code must run on the thread that made the guard.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

class WithoutPrivileges {
 public:
  WithoutPrivileges() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct cleared[2] = {saved_[0], saved_[1]};
    cleared[0].effective = cleared[1].effective = 0;
    active_ = syscall(SYS_capset, &header_, cleared) == 0;
  }
  ~WithoutPrivileges() {
    if (active_) syscall(SYS_capset, &header_, saved_);
  }
  WithoutPrivileges(const WithoutPrivileges&) = delete;
  WithoutPrivileges& operator=(const WithoutPrivileges&) = delete;
  [[nodiscard]] bool Active() const { return active_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

}  // namespace testsupport
