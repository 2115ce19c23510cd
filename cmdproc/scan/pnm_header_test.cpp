// Reading image sizes from the headers scanimage writes, and from bytes
// that only start one or are not one.
#include "cmdproc/scan/image_progress.h"
#include "cmdproc/scan/pnm_header.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

using cmdproc::PnmHeader;

// Each row's fileBytes is the header's length plus width * height * bytes a pixel: colour in 16
// bits gives 19 * 19 * 3 * 2 = 2166, and line art gives 3 bytes a row times 19.
TEST(PnmHeaderTest, ScanimagesHeadersGiveTheImagesFileSize) {
  struct Row {
    const char* rule;
    std::string header;
    PnmHeader::Kind kind;
    std::uint64_t width, height, fileBytes;
  };
  const Row rows[] = {
      {"grey, one byte a sample", "P5\n# SANE data follows\n19 19\n255\n", PnmHeader::Kind::Gray, 19, 19, 33 + 361},
      {"colour, three bytes a pixel", "P6\n# SANE data follows\n19 19\n255\n", PnmHeader::Kind::Color, 19, 19,
       33 + 1083},
      {"16 bits: two bytes a sample", "P5\n# SANE data follows\n19 19\n65535\n", PnmHeader::Kind::Gray, 19, 19,
       35 + 722},
      {"colour in 16 bits", "P6\n# SANE data follows\n19 19\n65535\n", PnmHeader::Kind::Color, 19, 19, 35 + 2166},
      {"line art: rows padded to whole bytes", "P4\n# SANE data follows\n19 19\n", PnmHeader::Kind::Bitmap, 19, 19,
       29 + 57},
      {"comments between any fields", "P5 #a\n#b\n4#c\n 2\n#d\n255\n", PnmHeader::Kind::Gray, 4, 2, 23 + 8},
      {"one CR or blank may end the header", "P5 4 2 255\r", PnmHeader::Kind::Gray, 4, 2, 11 + 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    // "samples" puts a byte behind the header; without it the last number would end the input and
    // the result would be PnmNeedsMore.
    const auto result = cmdproc::ReadPnmHeader(row.header + "samples");
    const auto* header = std::get_if<PnmHeader>(&result);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->kind, row.kind);
    EXPECT_EQ(header->width, row.width);
    EXPECT_EQ(header->height, row.height);
    // headerBytes equals the header's own length, so the one white-space byte that ends it is
    // counted.
    EXPECT_EQ(header->headerBytes, row.header.size());
    EXPECT_EQ(header->ImageBytes(), row.fileBytes);
  }
}

// Every prefix asks for more, even one that stops right after "65535", since that number could
// still go on.
TEST(PnmHeaderTest, EveryCutOfAHeaderAsksForMoreAndNothingElseIsAnImage) {
  const std::string header = "P6\n# SANE data follows\n1700 2338\n65535\n";
  for (std::size_t length = 0; length < header.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_TRUE(std::holds_alternative<cmdproc::PnmNeedsMore>(cmdproc::ReadPnmHeader(header.substr(0, length))));
  }
  // Each input fails for the reason in its comment; none of them asks for more.
  for (const char* bad : {
           "P3\n1 1\n255\n",            // plain-text PNM: scanimage never writes it
           "\x89PNG\r\n",               // another format
           "P5\n1x 1\n255\n",           // a letter in a number
           "P5\n1 1\n0\n",              // no sample value can be stored
           "P5\n1 1\n255#\n",          // the samples must follow one white-space byte
           "P5\n1 1\n65536\n",          // beyond two bytes a sample
           "P5\n99999999999999999999 1\n255\n",  // would overflow
       }) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(std::holds_alternative<cmdproc::PnmNotAnImage>(cmdproc::ReadPnmHeader(bad)));
  }
}

// The head "P5\n4 2\n255\n" is 11 bytes and promises 4 * 2 samples, so 19 bytes are expected, and
// 13 of 19 shows as 68.
TEST(ImageProgressTest, TheHeadGivesTheExpectedSizeAndThePercentFollowsTheCount) {
  cmdproc::ImageProgress progress;
  progress.SetWritten(13);
  // With no head read, no expected size is known, so there is no percent to show.
  EXPECT_FALSE(progress.Percent());  // no head yet
  // Bytes past the header, here "ab", do not change what is read.
  progress.ReadHead("P5\n4 2\n255\nab");
  ASSERT_EQ(progress.Expected(), 19u);
  EXPECT_EQ(progress.Percent(), 68);
  progress.SetWritten(19);
  EXPECT_EQ(progress.Percent(), 100);
  EXPECT_FALSE(progress.EndsInsideHeader());
}

TEST(ImageProgressTest, AHeadWithoutAWholeHeaderIsCutOrIsNoImage) {
  struct Row {
    const char* rule;
    std::string head;
    bool endsInsideHeader;
  };
  const Row rows[] = {
      {"a file that ends in its header", "P5\n4 2", true},
      {"text is no image", "HOME=/root\n", false},
      {"a header that never ends is no image", "P5\n#" + std::string(cmdproc::ImageProgress::HeadSize - 4, 'x'), false},
      {"nothing written is not cut", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    cmdproc::ImageProgress progress;
    progress.ReadHead(row.head);
    // In every row no header is read; only a head cut inside a header is reported as cut.
    EXPECT_FALSE(progress.Header());
    EXPECT_EQ(progress.EndsInsideHeader(), row.endsInsideHeader);
  }
}

}  // namespace
