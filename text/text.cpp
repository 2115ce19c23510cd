/*
 * Implements the shared text helpers: a strict 32-bit integer parser whose error records the
 * calling address, path splitting at the last ":" or "\", 1-based substrings, ASCII-only case
 * folding, unsigned byte order, and joining with a cut at ShortStringLimit. Views returned by the
 * path helpers and Copy point into the caller's text and live only as long as it does.
 */
#include "text/text.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "text/counted_string.h"

namespace morvid {
namespace {

bool IsBlank(char c) noexcept { return c == ' '; }

std::size_t LastSeparator(std::string_view path) noexcept { return path.find_last_of(":\\"); }

}  // namespace

// GCC 12 at -O3 takes the joined message's copies for overlapping ones
// (GCC bug 105329, a false positive of -Wrestrict inside std::string);
// silenced here only, so the warning still guards the rest of the tree.
// Clang has no such warning.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
ConversionError::ConversionError(std::string_view text, const void* place)
    : platform::PlacedError("'" + std::string(text) + "' is not a legal integer value", place) {}
#pragma GCC diagnostic pop

// Not inlined: its return address is the caller's place, which the error
// report names.
[[gnu::noinline]] std::int32_t TextToInteger(std::string_view text) {
  // This is taken before any step can throw, so every ConversionError names the caller of
  // TextToInteger rather than a place inside it.
  const void* place = __builtin_return_address(0);
  std::string_view digits = text;
  while (!digits.empty() && IsBlank(digits.front())) digits.remove_prefix(1);
  while (!digits.empty() && IsBlank(digits.back())) digits.remove_suffix(1);
  if (digits.empty()) return 0;

  const bool negative = digits.front() == '-';
  if (negative || digits.front() == '+') digits.remove_prefix(1);
  // A lone sign, a second sign or any non-digit fails here. The error quotes the untrimmed text,
  // so " 1.5 " keeps its blanks.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    throw ConversionError(text, place);

  // Accumulate as a negative number so that the 32-bit minimum fits too.
  std::int64_t value = 0;
  for (const char digit : digits) {
    value = value * 10 - (digit - '0');
    // For "-2147483648" the loop lands exactly on the 32-bit minimum and passes. A further digit
    // drops below it and throws before the int64 could overflow.
    if (value < std::numeric_limits<std::int32_t>::min()) throw ConversionError(text, place);
  }
  if (!negative) {
    // Only the minimum can fail here: "2147483648" accumulates to -2147483648, and its negation is
    // one past the maximum.
    if (-value > std::numeric_limits<std::int32_t>::max()) throw ConversionError(text, place);
    value = -value;
  }
  return static_cast<std::int32_t>(value);
}

std::string IntegerToText(std::int64_t value) { return std::to_string(value); }

std::string_view DirectoryPart(std::string_view path) noexcept {
  const std::size_t separator = LastSeparator(path);
  // The separator stays with the directory, so "C:PAGE1.PNM" splits into "C:" and "PAGE1.PNM", and
  // the two parts rebuild the path.
  return separator == std::string_view::npos ? std::string_view{} : path.substr(0, separator + 1);
}

std::string_view NamePart(std::string_view path) noexcept {
  const std::size_t separator = LastSeparator(path);
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string_view Copy(std::string_view text, long position, long count) noexcept {
  position = std::max(position, 1L);
  const auto start = static_cast<std::size_t>(position - 1);
  // A clamped start does not shorten the count: Copy("abc", 0, 2) gives "ab". A count running past
  // the end is shortened by substr.
  if (count < 1 || start >= text.size()) return {};
  return text.substr(start, static_cast<std::size_t>(count));
}

bool Contains(std::string_view text, std::string_view part) noexcept {
  return text.find(part) != std::string_view::npos;
}

char LowerAscii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsAsciiLetterOrDigit(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool IsGreater(std::string_view a, std::string_view b) noexcept {
  const std::size_t shorter = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < shorter; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x > y;
  }
  return a.size() > b.size();
}

std::string Join(std::initializer_list<std::string_view> pieces) {
  std::string joined;
  for (const std::string_view piece : pieces) joined += piece;
  return joined;
}

std::string JoinCut(std::initializer_list<std::string_view> pieces) {
  std::string joined = Join(pieces);
  joined.resize(CutLength(joined, ShortStringLimit));
  return joined;
}

}  // namespace morvid
