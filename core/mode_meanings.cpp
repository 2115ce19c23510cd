#include "core/mode_meanings.h"

#include <algorithm>
#include <string>

#include "text/text.h"

namespace morvid {
namespace {

constexpr std::size_t Colour = 0;
constexpr std::size_t Grey = 1;
constexpr std::size_t LineArt = 2;

bool Holds(std::string_view lowered, std::initializer_list<std::string_view> parts) {
  return std::ranges::any_of(parts, [&](std::string_view part) { return lowered.find(part) != std::string_view::npos; });
}

// A word that is the whole of the name or a word of it: "BW" in "BW" or
// "BW 1bit", never the "bw" of another word.
bool HoldsWord(std::string_view lowered, std::string_view word) {
  for (std::size_t at = lowered.find(word); at != std::string_view::npos; at = lowered.find(word, at + 1)) {
    const bool starts = at == 0 || !IsAsciiLetterOrDigit(lowered[at - 1]);
    const std::size_t end = at + word.size();
    const bool ends = end == lowered.size() || !IsAsciiLetterOrDigit(lowered[end]);
    if (starts && ends) return true;
  }
  return false;
}

// The bits a word names ("Color48", "48bit Color", "Gray 16"), or 0.
int Bits(std::string_view lowered) {
  int bits = 0;
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    if (lowered[i] < '0' || lowered[i] > '9') continue;
    bits = 0;
    // Any depth past this is no depth of ours; a device's text may run on.
    constexpr int Deepest = 1000;
    while (i < lowered.size() && lowered[i] >= '0' && lowered[i] <= '9')
      bits = std::min(bits * 10 + (lowered[i++] - '0'), Deepest);
    return bits;
  }
  return bits;
}

}  // namespace

std::optional<ModeFit> MeaningOf(std::string_view deviceWord) {
  std::string lowered(deviceWord);
  std::ranges::transform(lowered, lowered.begin(), LowerAscii);
  const std::size_t bracket = lowered.find('[');
  const std::string_view plain = std::string_view(lowered).substr(0, bracket);
  ModeFit fit;
  fit.rank.qualified = bracket != std::string::npos;
  fit.rank.dithered = Holds(lowered, {"diffusion", "dither", "halftone"});
  const int bits = Bits(plain);
  if (Holds(plain, {"dropout", "infrared"})) return std::nullopt;
  if (Holds(plain, {"halftone", "dither", "diffusion"}) || Holds(plain, {"lineart", "line art", "binary", "mono", "black & white",
                                                   "black and white", "b&w", "b/w"}) ||
      HoldsWord(plain, "bw")) {
    fit.index = LineArt;
    fit.rank.deep = bits > 1;
    return fit;
  }
  if (Holds(plain, {"color", "colour", "rgb"})) {
    fit.index = Colour;
    fit.rank.deep = bits != 0 && bits != 24;
    return fit;
  }
  if (Holds(plain, {"gray", "grey"})) {
    fit.index = Grey;
    fit.rank.deep = bits != 0 && bits != 8;
    return fit;
  }
  return std::nullopt;
}

}  // namespace morvid
