// A program's error output reaches the user whole and its end is kept,
// and a process the program left holding the pipe holds up nobody.
#include "cmdproc/error_tap.h"

#include <gtest/gtest.h>

#include <chrono>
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
  const std::string kept = tap.Finish(cmdproc::ErrorTap::Linger);
  EXPECT_EQ(kept.size(), cmdproc::ErrorTap::KeptBytes);
  EXPECT_TRUE(kept.ends_with(late));

  std::string passed(early.size() + late.size() + 1, '\0');
  EXPECT_EQ(read(shown[0], passed.data(), passed.size()), static_cast<ssize_t>(early.size() + late.size()));
  close(shown[0]);
  close(shown[1]);
}

// The copy of the write end kept here stands for a process the program
// started, which still holds its error output after the program ended.
TEST(ErrorTapTest, AWriterLeftBehindIsWaitedForOnlyTheLinger) {
  const int shown = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(shown, 0);
  cmdproc::ErrorTap tap(shown);
  const int leftBehind = fcntl(tap.WriteEnd(), F_DUPFD_CLOEXEC, 0);
  ASSERT_GE(leftBehind, 0);
  const std::string said = "scanimage: received signal 15\n";
  ASSERT_EQ(write(leftBehind, said.data(), said.size()), static_cast<ssize_t>(said.size()));
  constexpr std::chrono::milliseconds linger{300};
  const auto start = std::chrono::steady_clock::now();
  const std::string kept = tap.Finish(linger);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(kept, said);
  EXPECT_GE(waited, linger);
  EXPECT_LT(waited, linger + std::chrono::seconds(2));
  close(leftBehind);
  close(shown);
}

}  // namespace
