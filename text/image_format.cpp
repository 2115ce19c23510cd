#include "text/image_format.h"

#include <array>
#include <utility>

#include "text/text.h"

namespace morvid {
namespace {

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

}  // namespace

ImageFormat FormatOfName(std::string_view name) noexcept {
  const std::string_view namePart = NamePart(name);
  const std::size_t dot = namePart.rfind('.');
  if (dot == std::string_view::npos) return ImageFormat::Other;
  const std::string_view extension = namePart.substr(dot + 1);
  for (const auto& [text, format] : Extensions)
    if (EqualsIgnoreCase(extension, text)) return format;
  return ImageFormat::Other;
}

}  // namespace morvid
