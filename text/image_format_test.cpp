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

TEST(FormatOfStart, TheMagicNumberOfAFormatTheProcessorChecks) {
  using namespace std::string_view_literals;
  struct Row {
    std::string_view start;
    ImageFormat format;
  };
  const Row rows[] = {
      {"P5\n78 39\n255\n", ImageFormat::Pnm},
      {"P4 8 1\n", ImageFormat::Pnm},
      {"P6#SANE\n", ImageFormat::Pnm},
      {"II*\0\x08\0\0\0"sv, ImageFormat::Tiff},
      {"MM\0*\0\0\0\x08"sv, ImageFormat::Tiff},
      {"\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR"sv, ImageFormat::Png},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF"sv, ImageFormat::Jpeg},
      {"%PDF-1.4\n", ImageFormat::Pdf},
      // Only part of a magic number: a file cut inside it is judged by its name.
      {"", ImageFormat::Other},
      {"P5", ImageFormat::Other},
      {"II*", ImageFormat::Other},
      {"\x89PNG\r\n"sv, ImageFormat::Other},
      {"\xFF\xD8"sv, ImageFormat::Other},
      {"%PDF", ImageFormat::Other},
      // Near misses.
      {"P3\n1 1\n255\n", ImageFormat::Other},  // plain PNM, which scanimage never writes
      {"P7\nWIDTH 1\n", ImageFormat::Other},
      {"P5x", ImageFormat::Other},
      {"II\0*"sv, ImageFormat::Other},
      {"BM", ImageFormat::Other},
      {"Pages: 3\n", ImageFormat::Other},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.start)));
    EXPECT_EQ(FormatOfStart(row.start), row.format);
  }
}

}  // namespace
}  // namespace morvid
