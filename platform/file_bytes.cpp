/*
 * Carries out positioned reads and writes that repeat until every byte is done. CopyData asks the
 * file system where data and holes lie, and hands each data stretch to CopyBytes. CopyBytes passes
 * the data in 64 KiB pieces to WriteAt, which writes each piece at the same offset it was read
 * from. Every function returns 0 or an errno value.
 */
#include "platform/file_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

int WriteAt(int descriptor, std::span<const std::byte> bytes, off_t offset) noexcept {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count =
        ::pwrite(descriptor, bytes.data() + written, bytes.size() - written, offset + static_cast<off_t>(written));
    // An interrupted call retries the same range.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return errno;
    // A write that takes nothing would loop forever, so it is reported as ENOSPC.
    if (count == 0) return ENOSPC;
    written += static_cast<std::size_t>(count);
  }
  return 0;
}

int CopyBytes(int from, int to, off_t offset, std::uint64_t length) noexcept {
  std::byte buffer[65536];
  while (length > 0) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, length));
    const ssize_t count = ::pread(from, buffer, wanted, offset);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return errno;
    // The end of the file before `length` counts as success. That is how the default length, the
    // largest uint64_t, copies to the end.
    if (count == 0) return 0;
    const auto read = static_cast<std::size_t>(count);
    if (const int error = WriteAt(to, std::span(buffer, read), offset)) return error;
    offset += static_cast<off_t>(read);
    length -= read;
  }
  return 0;
}

int CopyData(int from, int to, off_t size) noexcept {
  off_t at = 0;
  while (at < size) {
    off_t data = lseek(from, at, SEEK_DATA);
    // A file system that cannot tell its holes has data everywhere.
    if (data < 0 && errno != ENXIO) data = at;
    if (data < 0 || data >= size) break;
    off_t hole = lseek(from, data, SEEK_HOLE);
    // A hole that is missing or lies beyond `size` clamps the stretch to `size`.
    if (hole <= data || hole > size) hole = size;
    if (const int error = CopyBytes(from, to, data, static_cast<std::uint64_t>(hole - data))) return error;
    at = hole;
  }
  // Setting the length afterwards keeps any trailing hole. For example, a 10 MiB file with data
  // only in its first 4096 bytes copies those 4096 bytes, gets ENXIO at 4096, and is then extended
  // to 10 MiB.
  return ftruncate(to, size) == 0 ? 0 : errno;
}

}  // namespace platform
