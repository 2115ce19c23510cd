// What scanimage's exit status means to the person at the scanner.
#pragma once

#include <string_view>

namespace cmdproc {

// scanimage ends a failed scan with the SANE status as its exit status, and
// with 1 when it could not start (unknown device, bad option) or could not
// write a JPEG or PDF image (write_failure.h tells that one apart). The
// plain meaning of `status`, or "" for a status with no meaning of its own.
[[nodiscard]] std::string_view ScanimageStatusMeaning(int status) noexcept;

// True when `program` (a program word as written, with or without a
// directory or ".exe") names scanimage.
[[nodiscard]] bool IsScanimage(std::string_view program) noexcept;

}  // namespace cmdproc
