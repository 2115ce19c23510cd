// Texts from a script or the settings, made safe to print on a terminal.
//
//   VisibleText("scan\x1b]0;pwned\a.pnm") == "scan^[]0;pwned^G.pnm"
//
// Contract: pure. Control characters are shown, never sent: C0 controls and
// DEL in caret form ("^[", "^?"), C1 controls written in UTF-8 as "\u009b",
// and stray bytes 0x80-0x9f, which an 8-bit terminal takes for C1 controls,
// as "\x9b". Everything else, valid UTF-8 included, is kept as it is.
#pragma once

#include <string>
#include <string_view>

namespace cmdproc {

[[nodiscard]] std::string VisibleText(std::string_view text);

}  // namespace cmdproc
