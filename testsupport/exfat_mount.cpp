/*
 * Makes an 8 MiB exFAT image in `work`, formats it, attaches it to a free loop device and mounts
 * it through FUSE at work/exfat. Each step runs only if the one before it succeeded, and the first
 * failure records its reason in unavailable_. The destructor undoes only what was done: it
 * unmounts when mounted_ is set and detaches the loop device when device_ is known.
 */
#include "testsupport/exfat_mount.h"

#include <sys/mount.h>
#include <unistd.h>

#include <fstream>

#include "testsupport/run_program.h"

namespace testsupport {

namespace fs = std::filesystem;

ExfatMount::ExfatMount(const fs::path& work) : work_(work), folder_(work / "exfat") {
  const fs::path tools[] = {"/usr/sbin/mkfs.exfat", "/usr/sbin/mount.exfat-fuse", "/usr/sbin/losetup"};
  // All three tools are checked before anything is created in `work`.
  for (const fs::path& tool : tools) {
    if (!fs::exists(tool)) {
      unavailable_ = tool.string() + " is missing (packages exfatprogs, exfat-fuse, mount)";
      return;
    }
  }
  if (geteuid() != 0 || access("/dev/fuse", R_OK | W_OK) != 0 || access("/dev/loop-control", R_OK | W_OK) != 0) {
    unavailable_ = "mounting needs root, /dev/fuse and /dev/loop-control";
    return;
  }
  const fs::path image = work / "exfat.img";
  std::ofstream(image, std::ios::binary | std::ios::trunc).close();
  // The empty file is grown to 8 << 20 = 8388608 bytes.
  fs::resize_file(image, 8 << 20);
  fs::create_directory(folder_);
  if (RunProgram("/usr/sbin/mkfs.exfat", {image.string()}, work).status != 0) {
    unavailable_ = "mkfs.exfat failed";
    return;
  }
  const Outcome loop = RunProgram("/usr/sbin/losetup", {"-f", "--show", image}, work);
  if (loop.status != 0) {
    unavailable_ = "no loop device: " + loop.err;
    return;
  }
  // losetup --show prints the device path it chose; only the first line is kept.
  device_ = loop.out.substr(0, loop.out.find('\n'));
  const Outcome mounted = RunProgram("/usr/sbin/mount.exfat-fuse", {device_, folder_.string()}, work);
  if (mounted.status != 0) unavailable_ = "mount.exfat-fuse failed: " + mounted.err;
  mounted_ = mounted.status == 0;
}

ExfatMount::~ExfatMount() {
  // A file system still busy goes once it is no longer used.
  if (mounted_ && umount2(folder_.c_str(), 0) != 0) umount2(folder_.c_str(), MNT_DETACH);
  // The loop device is freed only after the unmount above, because it stays in use while mounted.
  if (!device_.empty()) (void)RunProgram("/usr/sbin/losetup", {"-d", device_}, work_);
}

}  // namespace testsupport
