/*
 * Checks FittedPlace against a table of desktops, for one window of 440 by 550 that is asked to
 * stand 313 from the left and 2 from the bottom. SCOPED_TRACE prints the rule of any row that
 * fails.
 */
#include "platform/components/t_form.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(FittedPlaceTest, TheFixedPlaceHoldsWhereTheWindowFitsAndMovesJustEnoughWhereNot) {
  const QSize frame(440, 550);
  struct Row {
    const char* rule;
    QRect desktop;
    QRect available;
    QPoint place;
  };
  // On a desktop 1080 high, the top is 1080 - 2 - 550 = 528. When the available area ends at 1040,
  // the top rises to 1040 - 550 = 490. On 640 by 512, the top of -40 becomes 0 and the left
  // becomes 640 - 440 = 200.
  const Row rows[] = {
      {"the whole window fits: Left 313, Bottom 2", {0, 0, 1920, 1080}, {0, 30, 1920, 1050}, {313, 528}},
      {"a bottom panel would cover Scan and Exit: raised above it", {0, 0, 1920, 1080}, {0, 0, 1920, 1040},
       {313, 490}},
      {"scale 2 on 1280x1024 would start above the screen: moved down and left",
       {0, 0, 640, 512},
       {0, 0, 640, 512},
       {200, 0}},
      {"a screen to the right of another keeps its own edges", {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024},
       {2233, 472}},
      {"a screen smaller than the window: the title bar stays on it", {0, 0, 400, 500}, {0, 20, 400, 480},
       {0, 20}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    EXPECT_EQ(FittedPlace(row.desktop, row.available, frame, 313, 2), row.place);
  }
}

}  // namespace
}  // namespace platform
