// Text helpers shared by the whole program: whole numbers, path parts,
// substrings and comparisons with exact, documented rules.
//
//   TextToInteger(" +12 ") == 12;      TextToInteger("1.5") throws
//   DirectoryPart("C:\\SCANS\\a.pnm") == "C:\\SCANS\\"
#pragma once

#include "text/placed_error.h"

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace morvid {

// The longest text that a joined value (a command line, a script line, a
// message, a path) may have.
inline constexpr std::size_t ShortStringLimit = 255;

// Raised by TextToInteger: "'<text>' is not a legal integer value". Its
// place is where in the program the conversion was asked for.
class ConversionError : public platform::PlacedError {
 public:
  ConversionError(std::string_view text, const void* place);
};

// A whole number in 32-bit signed range. Blanks before and after are
// ignored, one "+" or "-" may lead, the rest must be decimal digits; an
// empty (or all-blank) text reads as 0. Anything else throws ConversionError.
[[nodiscard, gnu::noinline]] std::int32_t TextToInteger(std::string_view text);

// Plain decimal: "-" before a negative number, no leading zeros.
[[nodiscard]] std::string IntegerToText(std::int64_t value);

// The text up to and including its last ":" or "\" (empty when it has
// neither), and the text after it. "/" does not separate.
[[nodiscard]] std::string_view DirectoryPart(std::string_view path) noexcept;
[[nodiscard]] std::string_view NamePart(std::string_view path) noexcept;

// `count` characters from `position`, counted from 1. A start before 1
// starts at 1; a start behind the end, or a count below 1, gives "".
[[nodiscard]] std::string_view Copy(std::string_view text, long position, long count) noexcept;

// Substring test, letter case exact.
[[nodiscard]] bool Contains(std::string_view text, std::string_view part) noexcept;
// "A".."Z" as "a".."z", every other byte as it is: the same in any locale.
[[nodiscard]] char LowerAscii(char c) noexcept;
[[nodiscard]] bool IsAsciiLetterOrDigit(char c) noexcept;
// Equality with "A".."Z" taken as "a".."z"; texts of different length are
// never equal.
[[nodiscard]] bool EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept;
// Byte order over the shorter length; when that is equal, the shorter text
// ranks first.
[[nodiscard]] bool IsGreater(std::string_view a, std::string_view b) noexcept;

// The pieces joined whole, and the same cut at ShortStringLimit (at a
// character boundary).
[[nodiscard]] std::string Join(std::initializer_list<std::string_view> pieces);
[[nodiscard]] std::string JoinCut(std::initializer_list<std::string_view> pieces);

}  // namespace morvid
