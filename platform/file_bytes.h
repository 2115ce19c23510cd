// Bytes put at a place in an open file, and copied from one open file to
// another, with every short count and interruption taken care of.
//
//   if (const int error = WriteAt(file, bytes, 0)) ... errno of the write that stopped short ...
//   if (const int error = CopyBytes(old, draft, 1301)) ...
//   if (const int error = CopyData(old, aside, size)) ...
//
// Contract: 0 when all the bytes arrived, else the system's error number
// (ENOSPC for a write that took nothing). What was written before the
// failure stays written.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace platform {

[[nodiscard]] int WriteAt(int descriptor, std::span<const std::byte> bytes, off_t offset) noexcept;

// Copies the bytes of `from` from `offset` on, up to `length` of them or
// its end, to the same place in `to`.
[[nodiscard]] int CopyBytes(int from, int to, off_t offset,
                            std::uint64_t length = std::numeric_limits<std::uint64_t>::max()) noexcept;

// Copies the first `size` bytes of `from` to `to`, which ends up `size`
// bytes long: only the parts that hold data are read and written, so the
// holes of a sparse file stay holes and cost no room.
[[nodiscard]] int CopyData(int from, int to, off_t size) noexcept;

}  // namespace platform
