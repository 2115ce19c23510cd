#include "cmdproc/scan/write_failure.h"

#include "cmdproc/scan/progress_text.h"

#include <sys/statvfs.h>

namespace cmdproc {

bool ReportsWriteFailure(std::string_view errorOutput) {
  // The JPEG library's words for a short write, whatever its cause: "Output
  // file write error --- out of disk space?".
  return errorOutput.find("Output file write error") != std::string_view::npos;
}

std::string DiskSpaceShortfall(int file, std::uint64_t needed) {
  struct statvfs space {};
  if (file < 0 || fstatvfs(file, &space) != 0) return "";
  const std::uint64_t free = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
  if (free >= needed) return "";
  return "the disk holding it has only " + ByteCountText(free) + " free";
}

std::string WriteFailureMeaning(int file) {
  const std::string why = DiskSpaceShortfall(file, NearlyFullBytes);
  return "the image could not be written" + (why.empty() ? "" : ": " + why);
}

}  // namespace cmdproc
