// A program's error output reaches the user whole and its end is kept.
#include "cmdproc/error_tap.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

TEST(ErrorTapTest, PassesEverythingOnAndKeepsTheLastPart) {
  int shown[2];
  ASSERT_EQ(pipe2(shown, O_NONBLOCK), 0);
  fcntl(shown[1], F_SETPIPE_SZ, 1 << 20);
  cmdproc::ErrorTap tap(shown[1]);
  const std::string early(cmdproc::ErrorTap::KeptBytes, 'x');
  const std::string late = "scanimage: open of device x failed: Invalid argument\n";
  ASSERT_EQ(write(tap.WriteEnd(), early.data(), early.size()), static_cast<ssize_t>(early.size()));
  ASSERT_EQ(write(tap.WriteEnd(), late.data(), late.size()), static_cast<ssize_t>(late.size()));
  const std::string kept = tap.Finish();
  EXPECT_EQ(kept.size(), cmdproc::ErrorTap::KeptBytes);
  EXPECT_TRUE(kept.ends_with(late));

  std::string passed(early.size() + late.size() + 1, '\0');
  EXPECT_EQ(read(shown[0], passed.data(), passed.size()), static_cast<ssize_t>(early.size() + late.size()));
  close(shown[0]);
  close(shown[1]);
}

}  // namespace
