#include "core/script_entry_checks.h"

#include <algorithm>

#include "text/image_format.h"
#include "core/scan_command.h"

namespace morvid {
namespace {

constexpr std::string_view NameTooLong = "Scanner name longer than 20 characters - ";
constexpr std::string_view UseAlias = "use a SANE alias of at most 20 characters";
constexpr std::string_view NameWithBlanks = "Scanner name has blanks, which a SANE alias cannot hold - ";
// The list of the scanners SANE finds keeps a short name for such a device.
constexpr std::string_view FromTheList = "choose the scanner in the list under the field (press Down there), or ";
constexpr std::string_view FirstScanner = " for the backend's first scanner";
constexpr std::string_view AirscanName = ", or give the device a short name in airscan.conf's [devices] section";
constexpr std::string_view NameNotOneWord =
    "Scanner name must be one word: no blanks or '\"', and no '-', '<', '>' or '2>' at its start";
constexpr std::string_view NameControl = "Scanner name holds a control character - enter it again";
constexpr std::string_view SpeedNotOneWord =
    "Scanner speed must be one word: no blanks or '\"', and no '-', '<', '>' or '2>' at its start";
constexpr std::string_view SpeedControl = "Scanner speed holds a control character - enter it again";
constexpr std::string_view SaneControl = "Path to scanimage.exe holds a control character - browse for it again";
constexpr std::string_view ResolutionNotOneWord =
    "Scan Resolution must be one word: no blanks or '\"', and no '-', '<', '>' or '2>' at its start";
constexpr std::string_view ResolutionControl = "Scan Resolution holds a control character - enter it again";
constexpr std::string_view OutputControl = "Filename to save scan to holds a control character - enter it again";
constexpr std::string_view ViewerControl = "Path to PMView holds a control character - browse for it again";
constexpr std::string_view ViewerNotOneWord =
    "Path to PMView must be one word: no blanks, and no '\"', '/', '<', '>' or '2>' at its start";
constexpr std::string_view BitmapRefused =
    "Cannot scan to a Bitmap (.bmp) file - save scan as .pnm, .tif, .tiff, .png, .jpg, .jpeg or .pdf";
constexpr std::string_view PdfOnlyInColour =
    "PDF scans only in Colour - choose Colour, or save scan as .pnm, .tif, .tiff, .png, .jpg or .jpeg";
constexpr int ColourModeIndex = 0;

bool IsControl(unsigned char c) noexcept { return c < 0x20 || c == 0x7F; }

// The backend part of a device name ("epson2" of "epson2:libusb:001:004"),
// when it is one: SANE's backends are named in lower-case letters, digits
// and "_".
std::string_view Backend(std::string_view name) noexcept {
  const std::size_t colon = name.find(':');
  if (colon == 0 || colon == std::string_view::npos) return {};
  const std::string_view backend = name.substr(0, colon);
  const bool plain = std::ranges::all_of(backend, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
  return plain ? backend : std::string_view();
}

// A device's name as SANE's discovery gives it: words that are each one
// argument word but for the blanks between them.
bool WordsOfADeviceName(std::string_view name) {
  for (std::size_t start = 0; start <= name.size();) {
    const std::size_t blank = std::min(name.find(' ', start), name.size());
    if (!IsOneArgumentWord(name.substr(start, blank - start))) return false;
    start = blank + 1;
  }
  return true;
}

// What to type instead of a name the scanner field cannot take whole.
std::optional<std::string> NameAdvice(std::string_view typed, std::string_view kept) {
  const std::string_view backend = Backend(typed);
  if (!backend.empty() && typed.find(' ') != std::string_view::npos && WordsOfADeviceName(typed) &&
      !HoldsControlCharacter(typed))
    return std::string(NameWithBlanks).append(FromTheList).append("enter ").append(backend).append(FirstScanner).append(
        backend == "airscan" ? AirscanName : std::string_view());
  if (typed.size() <= kept.size()) return std::nullopt;
  if (!backend.empty() && typed.find(":libusb:") != std::string_view::npos)
    return std::string(NameTooLong).append(FromTheList).append("enter ").append(backend).append(FirstScanner).append(
        ", or ").append(UseAlias);
  return std::string(NameTooLong).append(FromTheList).append(UseAlias);
}

// One word wherever it stands: no blank splits it, and it neither makes an
// option nor starts a redirection.
bool IsOneWord(std::string_view text) noexcept {
  if (text.empty() || text.find_first_of(" \t") != std::string_view::npos) return false;
  return !text.starts_with('-') && !text.starts_with('<') && !text.starts_with('>') && !text.starts_with("2>");
}

}  // namespace

bool HoldsControlCharacter(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (IsControl(c)) return true;
    // U+0080 to U+009F: a terminal may take U+009B as the start of a sequence.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80)
      return true;
  }
  return false;
}

bool IsOneArgumentWord(std::string_view text) noexcept {
  // A quote would join the words around it into one argument.
  return IsOneWord(text) && text.find('"') == std::string_view::npos;
}

std::optional<std::string_view> ImageFormatProblem(std::string_view outputFile, int modeIndex) noexcept {
  switch (FormatOfName(outputFile)) {
    case ImageFormat::Bmp: return BitmapRefused;
    case ImageFormat::Pdf: return modeIndex == ColourModeIndex ? std::nullopt : std::optional(PdfOnlyInColour);
    default: return std::nullopt;
  }
}

std::optional<std::string> ScriptEntryProblem(const ScriptEntries& entries) {
  // A cut name would scan with another device, or with none.
  if (auto advice = NameAdvice(entries.typedScannerName, entries.ScannerName)) return advice;
  if (HoldsControlCharacter(entries.ScannerName)) return std::string(NameControl);
  if (!IsOneArgumentWord(entries.ScannerName)) return std::string(NameNotOneWord);

  if (HoldsControlCharacter(entries.ScannerSpeed)) return std::string(SpeedControl);
  // A speed that is left out reaches nothing, whatever it holds.
  if (SpeedOptionWritten(entries.ScannerSpeed) && !IsOneArgumentWord(entries.ScannerSpeed)) return std::string(SpeedNotOneWord);

  const std::string_view saneValues[] = {entries.SaneDrive, entries.SaneDir, entries.SaneCdDir};
  if (std::ranges::any_of(saneValues, HoldsControlCharacter)) return std::string(SaneControl);

  if (HoldsControlCharacter(entries.Resolution)) return std::string(ResolutionControl);
  if (!IsOneArgumentWord(entries.Resolution)) return std::string(ResolutionNotOneWord);

  // The redirection takes the rest of the line, so blanks are fine here.
  if (HoldsControlCharacter(entries.outputFile)) return std::string(OutputControl);
  if (!entries.viewer) return std::nullopt;
  if (HoldsControlCharacter(entries.viewerProgram)) return std::string(ViewerControl);
  // The program word is taken as written, so a quote inside it is plain;
  // but START reads a leading quote as a title and a leading "/" as its own
  // option, and either way the next word, the output file, would be started.
  if (!IsOneWord(entries.viewerProgram) || entries.viewerProgram.starts_with('"') ||
      entries.viewerProgram.starts_with('/'))
    return std::string(ViewerNotOneWord);
  return std::nullopt;
}

}  // namespace morvid
