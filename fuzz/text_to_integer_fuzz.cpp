// TextToInteger must accept exactly the texts a plain reading of the rules
// accepts, give their value, and fail on the rest with its own error only.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/text.h"

namespace {

// The rules read independently: blanks around, one sign, decimal digits.
bool Reference(const std::string& text, std::int64_t& value) {
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) {
    value = 0;
    return true;
  }
  const std::size_t end = text.find_last_not_of(' ') + 1;
  std::string number = text.substr(begin, end - begin);
  bool negative = false;
  if (number[0] == '+' || number[0] == '-') {
    negative = number[0] == '-';
    number.erase(0, 1);
  }
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  number.erase(0, std::min(number.find_first_not_of('0'), number.size() - 1));
  if (number.size() > 10) return false;
  value = std::strtoll(number.c_str(), nullptr, 10) * (negative ? -1 : 1);
  return value >= INT32_MIN && value <= INT32_MAX;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::int64_t expected = 0;
  const bool legal = Reference(text, expected);
  try {
    const std::int32_t value = morvid::TextToInteger(text);
    if (!legal || value != expected) std::abort();
    if (morvid::TextToInteger(morvid::IntegerToText(value)) != value) std::abort();
  } catch (const morvid::ConversionError& error) {
    if (legal) std::abort();
    const bool printable = text.find('\0') == std::string::npos;  // what() ends at a NUL
    if (printable && std::string(error.what()) != "'" + text + "' is not a legal integer value") std::abort();
  }
  return 0;
}
