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

// How many bytes of `bytes` are left when a UTF-8 character that the end
// cuts short is dropped: for text whose true end is not known.
[[nodiscard]] constexpr std::size_t WholeCharactersLength(std::string_view bytes) noexcept {
  std::size_t lead = bytes.size();
  while (lead > 0 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead == 0) return bytes.size();
  const auto first = static_cast<unsigned char>(bytes[lead - 1]);
  const std::size_t needed = first < 0xC0 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
  return bytes.size() - (lead - 1) < needed ? lead - 1 : bytes.size();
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
  // as the capacity, less a character that the capacity cuts in two.
  [[nodiscard]] std::string_view View() const noexcept {
    if (length <= N) return {chars, length};
    const std::string_view all{chars, N};
    return all.substr(0, WholeCharactersLength(all));
  }
  [[nodiscard]] std::string Str() const { return std::string(View()); }
  [[nodiscard]] bool Empty() const noexcept { return View().empty(); }

  std::uint8_t length = 0;
  char chars[N] = {};
};

}  // namespace morvid
