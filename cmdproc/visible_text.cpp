#include "cmdproc/visible_text.h"

#include <cstdio>

namespace cmdproc {
namespace {

bool IsContinuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// The length of the UTF-8 sequence starting at `text[0]`, 0 when it is none.
std::size_t SequenceLength(std::string_view text) noexcept {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                                                            : 0;
  // A cut sequence returns 0, so its lead byte is handled alone: "\xe2\x82\x1b" keeps E2, escapes
  // 82 and shows the ESC as "^[".
  if (length == 0 || text.size() < length) return 0;
  for (std::size_t index = 1; index < length; ++index)
    if (!IsContinuation(static_cast<unsigned char>(text[index]))) return 0;
  return length;
}

std::string Hex(const char* format, unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

std::string VisibleText(std::string_view text) {
  std::string visible;
  visible.reserve(text.size());
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text[0]);
    std::size_t used = 1;
    if (byte < 0x20 || byte == 0x7F) {
      visible += '^';
      // XOR with 0x40 gives caret notation: 0x1B becomes '[' and 0x7F becomes '?'.
      visible += static_cast<char>(byte ^ 0x40);
    } else if (byte < 0x80) {
      visible += static_cast<char>(byte);
    } else if (const std::size_t length = SequenceLength(text); length != 0) {
      const auto second = static_cast<unsigned char>(text[1]);
      if (byte == 0xC2 && second < 0xA0)
        visible += Hex("\\u%04x", second);
      else
        visible += text.substr(0, length);
      used = length;
    } else if (byte < 0xA0) {
      visible += Hex("\\x%02x", byte);
    } else {
      visible += static_cast<char>(byte);
    }
    text.remove_prefix(used);
  }
  return visible;
}

}  // namespace cmdproc
