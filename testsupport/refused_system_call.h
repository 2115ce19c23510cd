// A real refusal of one system call, as a file system or a share refuses
// it (fchmod on FUSE's FAT: ENOSYS), by a seccomp filter: for the calling
// process and every process it starts from then on, for good. Meant for a
// child process forked for the purpose.
//
//   if (fork() == 0) {
//     if (!testsupport::RefuseSystemCall(SYS_fchmod, ENOSYS)) _exit(77);
//     ... the code under test ...
//   }
#pragma once

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>

#include <cstddef>
#include <iterator>

namespace testsupport {

// False when the system has no seccomp. The filter looks at the call's
// number alone: a test runs on one architecture only.
inline bool RefuseSystemCall(long call, int error) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(call), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<__u32>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace testsupport
