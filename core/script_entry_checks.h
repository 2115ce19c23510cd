// The entries that end up in the scan script, checked for what would change
// what the script does rather than what it scans: a control character (a
// line end makes a line of its own, an escape sequence talks to the
// terminal), and, where scanimage reads its options or the processor the
// viewer's name, anything but one plain word (a blank splits it, a quote in
// an option's value joins it with the words around it, a leading "-" makes
// an option, a leading "<", ">" or "2>" makes a redirection of the rest of
// the line).
//
//   ScriptEntries entries{.typedScannerName = "test:0", .ScannerName = "test:0", .ScannerSpeed = "0",
//                         .Resolution = "75 -o C:\\x.pnm", ...};
//   *ScriptEntryProblem(entries) ==
//     "Scan Resolution must be one word: no blanks or '\"', and no '-', '<', '>' or '2>' at its start"
//
// Contract: pure; the first problem in the order of the fields below, or
// nothing. What the fields can be typed as (digits, a speed of "05", a
// speed that is not written at all, an output name with blanks) passes.
// A scanner name the field cannot take whole is told with what to type
// instead: first the list of the scanners SANE finds, which keeps a short
// name for it; then, fitted to the name: SANE's aliases end at a blank, so a name
// with blanks gets its backend's bare name (which opens the backend's first
// scanner) and, for airscan, a name of one's own in airscan.conf; a long
// USB name gets its backend's bare name, which survives re-plugging, before
// an alias.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvid {

struct ScriptEntries {
  std::string_view typedScannerName;  // the scanner name field's text, before the cut to 20 characters
  std::string_view ScannerName;
  std::string_view ScannerSpeed;
  std::string_view SaneDrive;  // the three values worked out from the path to scanimage.exe
  std::string_view SaneDir;
  std::string_view SaneCdDir;
  std::string_view Resolution;
  std::string_view outputFile;     // as the script will hold it
  bool viewer = false;             // the viewer line is written
  std::string_view viewerProgram;  // only looked at when it is
};

[[nodiscard]] std::optional<std::string> ScriptEntryProblem(const ScriptEntries& entries);

// What scanimage cannot write as the output name asks: a Bitmap, which it
// has no format for, and a PDF of a grey or line-art scan, whose picture it
// writes as colour data that a reader shows scrambled. `modeIndex` is the
// mode group's (0 colour, 1 grey, 2 line art).
//
//   *ImageFormatProblem("C:\\SCANS\\PAGE1.BMP", 0) ==
//     "Cannot scan to a Bitmap (.bmp) file - save scan as .pnm, .tif, .tiff, .png, .jpg, .jpeg or .pdf"
[[nodiscard]] std::optional<std::string_view> ImageFormatProblem(std::string_view outputFile,
                                                                 int modeIndex) noexcept;

// C0 controls, DEL, and the C1 controls as UTF-8 encodes them.
[[nodiscard]] bool HoldsControlCharacter(std::string_view text) noexcept;

// True when the command processor reads `text` as exactly one plain
// argument word: no blank, no quote, and no "-", "<", ">" or "2>" at its
// start.
[[nodiscard]] bool IsOneArgumentWord(std::string_view text) noexcept;

}  // namespace morvid
