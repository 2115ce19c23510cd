/*
 * Maps an output name to an image format by a case-blind lookup of its extension, and a file's
 * first bytes to a format by the binary PNM test and then a table of prefixes. Both return Other
 * when nothing matches.
 */
#include "text/image_format.h"

#include <array>
#include <utility>

#include "text/text.h"

namespace morvid {
namespace {

// Tiff and Jpeg each have two spellings. The extension must equal an entry in full, so "tiffs" and
// "ti" match nothing.
constexpr std::array<std::pair<std::string_view, ImageFormat>, 8> Extensions = {{
    {"pnm", ImageFormat::Pnm},
    {"tif", ImageFormat::Tiff},
    {"tiff", ImageFormat::Tiff},
    {"png", ImageFormat::Png},
    {"jpg", ImageFormat::Jpeg},
    {"jpeg", ImageFormat::Jpeg},
    {"pdf", ImageFormat::Pdf},
    {"bmp", ImageFormat::Bmp},
}};

using namespace std::string_view_literals;

// The sv suffix keeps embedded NUL bytes in each prefix's length. Built from a plain literal,
// "MM\0*" would end after "MM".
constexpr std::array<std::pair<std::string_view, ImageFormat>, 5> MagicNumbers = {{
    {"II*\0"sv, ImageFormat::Tiff},
    {"MM\0*"sv, ImageFormat::Tiff},
    {"\x89PNG\r\n\x1a\n"sv, ImageFormat::Png},
    {"\xFF\xD8\xFF"sv, ImageFormat::Jpeg},
    {"%PDF-"sv, ImageFormat::Pdf},
}};

// "P4", "P5" or "P6", and what may follow a PNM magic number: white space
// or a comment. Plain PNM (P1 to P3) and PAM (P7) are no scan's.
bool StartsAsPnm(std::string_view start) noexcept {
  return start.size() >= 3 && start[0] == 'P' && start[1] >= '4' && start[1] <= '6' &&
         std::string_view(" \t\n\v\f\r#").find(start[2]) != std::string_view::npos;
}

}  // namespace

ImageFormat FormatOfName(std::string_view name) noexcept {
  const std::string_view namePart = NamePart(name);
  const std::size_t dot = namePart.rfind('.');
  if (dot == std::string_view::npos) return ImageFormat::Other;
  // A trailing dot leaves an empty extension, which matches no entry, so "x." gives Other.
  const std::string_view extension = namePart.substr(dot + 1);
  for (const auto& [text, format] : Extensions)
    if (EqualsIgnoreCase(extension, text)) return format;
  return ImageFormat::Other;
}

ImageFormat FormatOfStart(std::string_view start) noexcept {
  if (StartsAsPnm(start)) return ImageFormat::Pnm;
  for (const auto& [magic, format] : MagicNumbers)
    if (start.starts_with(magic)) return format;
  return ImageFormat::Other;
}

}  // namespace morvid
