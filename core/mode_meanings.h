// What scanners call the window's three modes. Backends name them in their
// own words ("Color", "RGB", "24bit Color"; "Lineart", "Binary", "Black &
// White", "Halftone"), and scanimage hands the word to the backend, which
// alone decides what it means; so a word of ours that the device does not
// list is found here by meaning, and written as the device spells it.
//
//   ModeMeanings[2].names.front() == "Lineart"
//
// Each row's names are in the order they are preferred: a true grey before
// a dithered one ("Gray[Error Diffusion]" is never taken for grey), a one-bit
// mode before a halftone. Names are compared in any letter case.
#pragma once

#include <array>
#include <string_view>

namespace morvid {

struct ModeMeaning {
  std::string_view word;     // what the scan line writes when the device lists it
  std::string_view caption;  // the mode group's item
  std::array<std::string_view, 4> names;  // the device's words for it, best first; blank ones unused
};

// In the order of the mode group's items.
inline constexpr std::array<ModeMeaning, 3> ModeMeanings = {{
    {"color", "Colour", {"Color", "RGB", "24bit Color", ""}},
    {"gray", "Grey", {"Gray", "Grayscale", "True Gray", ""}},
    {"lineart", "LineArt", {"Lineart", "Binary", "Black & White", "Halftone"}},
}};

}  // namespace morvid
