// The progress line as it reaches the terminal: drawn in place, not more
// often than its period, and wiped before the next line.
#include "cmdproc/scan/progress_display.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = cmdproc::ProgressDisplay::Clock;

std::string Drained(int descriptor) {
  std::string text;
  char buffer[512];
  ssize_t count = 0;
  while ((count = read(descriptor, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(count));
  return text;
}

TEST(ProgressDisplayTest, RedrawsInPlaceAtMostOncePerPeriodAndClearsAtTheEnd) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
  const Clock::time_point start{};
  cmdproc::ProgressDisplay display(ends[1], start);
  cmdproc::ImageProgress progress;
  display.Show(progress, start);
  progress.ReadHead("P5\n10 10\n255\n");
  progress.SetWritten(63);
  display.Show(progress, start + 199ms);  // too soon after the last drawing
  display.Show(progress, start + 2s);
  display.Clear();
  display.Clear();  // nothing drawn since: nothing to wipe
  EXPECT_EQ(Drained(ends[0]),
            "\rScanning: 0 bytes, 0:00\x1b[K"
            "\rScanning: 63 bytes of 113 bytes (55%), 0:02\x1b[K"
            "\r\x1b[K");
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
