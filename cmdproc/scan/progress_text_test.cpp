// The progress line and the texts at the end of an image.
#include "cmdproc/scan/progress_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;

// Gives ImageProgress at most HeadSize bytes as its head and the whole length as written, like a
// file written in full with these bytes.
cmdproc::ImageProgress Fed(const std::string& bytes) {
  cmdproc::ImageProgress progress;
  progress.ReadHead(std::string_view(bytes).substr(0, cmdproc::ImageProgress::HeadSize));
  progress.SetWritten(bytes.size());
  return progress;
}

TEST(ProgressTextTest, SizesAndTimesAtTheirBoundaries) {
  EXPECT_EQ(cmdproc::ByteCountText(0), "0 bytes");
  EXPECT_EQ(cmdproc::ByteCountText(999), "999 bytes");
  EXPECT_EQ(cmdproc::ByteCountText(1000), "1.0 kB");
  EXPECT_EQ(cmdproc::ByteCountText(999'999), "999.9 kB");
  EXPECT_EQ(cmdproc::ByteCountText(1'000'000), "1.0 MB");
  EXPECT_EQ(cmdproc::ByteCountText(3'604'533), "3.6 MB");
  EXPECT_EQ(cmdproc::ByteCountText(1'500'000'000), "1.5 GB");
  EXPECT_EQ(cmdproc::ElapsedText(0s), "0:00");
  EXPECT_EQ(cmdproc::ElapsedText(59s), "0:59");
  EXPECT_EQ(cmdproc::ElapsedText(61s), "1:01");
  EXPECT_EQ(cmdproc::ElapsedText(3599s), "59:59");
  EXPECT_EQ(cmdproc::ElapsedText(3600s), "1:00:00");
  EXPECT_EQ(cmdproc::ElapsedText(-3s), "0:00");
}

TEST(ProgressTextTest, ThePercentAppearsOnceTheHeaderIsRead) {
  EXPECT_EQ(cmdproc::ProgressLine(Fed(""), 0s), "Scanning: 0 bytes, 0:00");
  // The header stops inside "255", so no size is expected and no percent shown; 15 bytes were
  // written.
  EXPECT_EQ(cmdproc::ProgressLine(Fed("P5\n1000 1000\n25"), 7s), "Scanning: 15 bytes, 0:07");
  // The 17-byte header plus 1000 * 1000 samples expects 1,000,017 bytes ("1.0 MB"); 400,017
  // written gives 40%, and 75 seconds give "1:15".
  EXPECT_EQ(cmdproc::ProgressLine(Fed("P5\n1000 1000\n255\n" + std::string(400'000, 'x')), 75s),
            "Scanning: 400.0 kB of 1.0 MB (40%), 1:15");
}

TEST(ProgressTextTest, TheEndLineAndAShortImage) {
  const std::string header = "P6\n# SANE data follows\n4 2\n255\n";
  // The 31-byte header plus 4 * 2 * 3 = 24 samples makes 55 bytes, all of them written.
  const auto whole = Fed(header + std::string(24, 'x'));
  EXPECT_EQ(cmdproc::ImageSummary("C:\\scans\\a.pnm", whole), "C:\\scans\\a.pnm: 55 bytes, 4 x 2 pixels, colour");
  EXPECT_EQ(cmdproc::ShortImageMessage("C:\\scans\\a.pnm", whole), "");
  // One sample byte short: 54 of 55.
  EXPECT_EQ(cmdproc::ShortImageMessage("C:\\scans\\a.pnm", Fed(header + std::string(23, 'x'))),
            "C:\\scans\\a.pnm is shorter than its header says: 54 of 55 bytes");
  // "P6\n# SANE" stops inside the header after 9 bytes.
  EXPECT_EQ(cmdproc::ShortImageMessage("a.pnm", Fed("P6\n# SANE")), "a.pnm ends inside its image header, after 9 bytes");
  // A 13-byte header and "ab": 15 bytes. A largest value of 65535 is marked as 16 bits.
  EXPECT_EQ(cmdproc::ImageSummary("x.pgm", Fed("P5\n1 1\n65535\nab")), "x.pgm: 15 bytes, 1 x 1 pixels, grey, 16 bits");
  EXPECT_EQ(cmdproc::ImageSummary("x.pbm", Fed("P4\n8 1\nb")), "x.pbm: 8 bytes, 8 x 1 pixels, line art");
  // Not an image, or nothing written: no dimensions and nothing short.
  EXPECT_EQ(cmdproc::ImageSummary("env.txt", Fed("HOME=/root\n")), "env.txt: 11 bytes");
  EXPECT_EQ(cmdproc::ShortImageMessage("env.txt", Fed("HOME=/root\n")), "");
  // Nothing written is neither short nor cut.
  EXPECT_EQ(cmdproc::ShortImageMessage("a.pnm", Fed("")), "");
}

}  // namespace
