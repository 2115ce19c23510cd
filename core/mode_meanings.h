// What scanners call the window's three modes. Backends name them in their
// own words ("Color", "RGB", "24bit Color", "Color24"; "Gray8", "True Gray";
// "Lineart", "Binary", "Monochrome", "Black & White", "Halftone"), and
// scanimage hands the word to the backend, which alone decides what it
// means; so a word of ours that the device does not list is found by what
// the device's words say, and written as the device spells it.
//
//   MeaningOf("24bit Color[Fast]") == ModeFit{.index = 0, .rank = {qualified}}
//   MeaningOf("Gray16")->index == 1
//   MeaningOf("Monochrome")->index == 2
//
// The rank orders the words of one meaning, least first: a plain word
// before a qualified variant ("[Fast]", "[Error Diffusion]"), a true grey
// before a dithered one and a one-bit mode before a halftone, and 24-bit
// colour or 8-bit grey before a deeper one.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <tuple>

namespace morvid {

struct ModeMeaning {
  std::string_view word;     // what the scan line writes when the device lists it
  std::string_view caption;  // the mode group's item
};

// In the order of the mode group's items.
inline constexpr auto ModeMeanings = std::to_array<ModeMeaning>({
    {"color", "Colour"},
    {"gray", "Grey"},
    {"lineart", "LineArt"},
});

struct ModeRank {
  bool qualified = false;  // a variant in brackets: taken only where no plain word is
  bool dithered = false;   // a grey or line art made of dots
  bool deep = false;       // more bits than the window's colour and grey need
  auto operator<=>(const ModeRank&) const = default;
};

struct ModeFit {
  std::size_t index = 0;  // the mode group's item it stands for
  ModeRank rank;
  bool operator==(const ModeFit&) const = default;
};

// Nothing for a word of no meaning of ours (an infrared or a "Color
// Dropout" mode names what it leaves out, not what it is).
[[nodiscard]] std::optional<ModeFit> MeaningOf(std::string_view deviceWord);

}  // namespace morvid
