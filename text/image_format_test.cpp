#include "text/image_format.h"

#include <gtest/gtest.h>

namespace morvid {
namespace {

TEST(FormatOfName, TheExtensionOfTheNamePartInAnyCase) {
  struct Row {
    std::string_view name;
    ImageFormat format;
  };
  const Row rows[] = {
      {"C:\\SCANS\\PAGE1.PNM", ImageFormat::Pnm},
      {"x.pnm", ImageFormat::Pnm},
      {"x.TIF", ImageFormat::Tiff},
      {"x.tiff", ImageFormat::Tiff},
      {"x.TiFf", ImageFormat::Tiff},
      {"x.png", ImageFormat::Png},
      {"x.jpg", ImageFormat::Jpeg},
      {"x.JPEG", ImageFormat::Jpeg},
      {"x.pdf", ImageFormat::Pdf},
      {"x.Bmp", ImageFormat::Bmp},
      {"C:\\My Scans\\page one.png", ImageFormat::Png},  // blanks are part of the name
      {"x.tar.pdf", ImageFormat::Pdf},                    // only the last extension counts
      {"x.pdf.gz", ImageFormat::Other},
      {"x.tiffs", ImageFormat::Other},
      {"x.ti", ImageFormat::Other},
      {"x.", ImageFormat::Other},
      {"x", ImageFormat::Other},
      {"", ImageFormat::Other},
      {"C:\\SCANS.PNG\\PAGE1", ImageFormat::Other},  // a dot in a directory is no extension
      {"C:PAGE.JPG", ImageFormat::Jpeg},             // ":" ends the drive
      {"C:\\a.png\\", ImageFormat::Other},
      {"a.png/page", ImageFormat::Other},  // "/" does not separate: the extension is "png/page"
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FormatOfName(row.name), row.format);
  }
}

}  // namespace
}  // namespace morvid
