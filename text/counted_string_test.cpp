/*
 * Checks CountedString's layout and its cut at capacity and at UTF-8 character boundaries. Also
 * checks that bytes behind a shorter text stay in place and how a damaged length byte reads.
 */
#include "text/counted_string.h"

#include <gtest/gtest.h>

#include <string>

namespace morvid {
namespace {

TEST(CountedString, LayoutIsLengthByteThenCapacity) {
  static_assert(sizeof(CountedString<1>) == 2);
  static_assert(sizeof(CountedString<20>) == 21);
  static_assert(sizeof(CountedString<255>) == 256);
  const CountedString<4> fresh;
  EXPECT_EQ(fresh.length, 0);
  EXPECT_EQ(std::string(fresh.chars, 4), std::string(4, '\0'));
}

TEST(CountedString, AssignCutsAtCapacity) {
  struct Row {
    std::string text;
    std::string held;
  };
  const Row rows[] = {
      {"", ""},
      {"a", "a"},
      {"abc", "abc"},      // N-1
      {"abcd", "abcd"},    // N
      {"abcde", "abcd"},   // N+1: the rest is dropped
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    CountedString<4> value;
    value = row.text;
    EXPECT_EQ(value.View(), row.held);
    EXPECT_EQ(value.length, row.held.size());
  }
}

TEST(CountedString, BytesBehindAShorterTextAreKept) {
  CountedString<20> name{"abcdef"};
  name = "xy";
  EXPECT_EQ(name.View(), "xy");
  // Only the first two bytes are overwritten; the rest of the earlier text and the zeros stay.
  EXPECT_EQ(std::string(name.chars, 20), std::string("xycdef") + std::string(14, '\0'));
}

TEST(CountedString, CutNeverSplitsAMultiByteCharacter) {
  // CutLength looks at byte 4, which is the lead byte 0xC3 and not a continuation, so all four
  // bytes are kept.
  CountedString<4> value{"ab\xC3\xA9\xC3\xA9"};  // "abéé": the second é would need bytes 5 and 6
  EXPECT_EQ(value.View(), "ab\xC3\xA9");
  // Byte 3 is the continuation 0xA9, so the cut steps back to 2.
  CountedString<3> shorter{"ab\xC3\xA9"};  // é would straddle the end
  EXPECT_EQ(shorter.View(), "ab");
}

TEST(CountedString, EmptyViewWithoutDataEmpties) {
  CountedString<4> value{"abc"};
  // Assign skips the copy and only sets length to 0.
  value = std::string_view{};
  EXPECT_TRUE(value.Empty());
  EXPECT_EQ(std::string(value.chars, 3), "abc");
}

TEST(CountedString, LengthByteAboveCapacityReadsAsCapacity) {
  CountedString<4> damaged{"abcd"};
  damaged.length = 255;
  EXPECT_EQ(damaged.View(), "abcd");
  CountedString<5> cutCharacter{"ab\xC3\xA9"};  // "abé"
  cutCharacter.chars[4] = '\xE2';                 // the first of the three bytes of "€"
  // The five bytes end in the lead byte 0xE2, which needs three bytes, but only one is there, so
  // WholeCharactersLength keeps 4.
  cutCharacter.length = 6;
  EXPECT_EQ(cutCharacter.View(), "ab\xC3\xA9");
}

}  // namespace
}  // namespace morvid
