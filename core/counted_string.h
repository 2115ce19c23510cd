// Counted strings: a length byte followed by a fixed number of text bytes.
//
// The layout is exactly 1 + N bytes with no padding, so a record built of
// counted strings is its own file image. Text is held as UTF-8.
//
//   CountedString<4> width{"215"};
//   width = "12345";          // holds "1234": a longer text is cut
//   width.View() == "1234";
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace morvid {

// How many bytes of `text` fit in `limit` bytes without leaving half of a
// UTF-8 character behind.
[[nodiscard]] constexpr std::size_t CutLength(std::string_view text, std::size_t limit) noexcept {
  if (text.size() <= limit) return text.size();
  std::size_t length = limit;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return length;
}

template <std::size_t N>
struct CountedString {
  static_assert(N >= 1 && N <= 255, "a counted string holds 1 to 255 bytes");
  static constexpr std::size_t Capacity = N;

  CountedString() = default;
  CountedString(std::string_view text) noexcept { Assign(text); }  // NOLINT: texts convert freely
  CountedString& operator=(std::string_view text) noexcept {
    Assign(text);
    return *this;
  }

  // Keeps the first N bytes of `text` (fewer at a character boundary); the
  // bytes behind the new text keep what was stored there before.
  void Assign(std::string_view text) noexcept {
    const std::size_t size = CutLength(text, N);
    if (size > 0) std::memmove(chars, text.data(), size);  // an empty view may have no data at all
    length = static_cast<std::uint8_t>(size);
  }

  // The text. A length byte above the capacity (from a damaged file) reads
  // as the capacity.
  [[nodiscard]] std::string_view View() const noexcept {
    return {chars, std::min<std::size_t>(length, N)};
  }
  [[nodiscard]] std::string Str() const { return std::string(View()); }
  [[nodiscard]] bool Empty() const noexcept { return View().empty(); }

  std::uint8_t length = 0;
  char chars[N] = {};
};

}  // namespace morvid
