/*
 * Runs CountGraphemes over a table of short inputs and their cluster counts.
 */
#include "compose/graphemes.h"

#include <gtest/gtest.h>

namespace compose {
namespace {

TEST(CountGraphemesTest, Cases) {
  struct Case {
    const char* name;
    std::string in;
    size_t want;
  };
  // Invalid bytes: a, two U+FFFD and b make 4. The literal is split before b, a hex digit that the
  // \xFE escape would otherwise swallow.
  const Case cases[] = {
      {"empty", "", 0},
      {"ascii", "abc", 3},
      {"precomposed", "\xC3\xA9", 1},
      {"combining mark", "e\xCC\x81", 1},
      {"many combining marks", "e\xE2\x83\x9D\xE2\x83\x9D\xE2\x83\x9D", 1},
      {"family emoji (ZWJ)", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1},
      {"two flags (regional indicator pairs)",
       "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 2},
      {"hangul jamo", "\xE1\x84\x80\xE1\x85\xA1", 1},
      {"CR LF", "\r\n", 1},
      {"invalid bytes count one each", "a\xFF\xFE" "b", 4},
      {"mark after '#'", "#\xCC\x81", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountGraphemes(c.in), c.want) << c.name;
  }
}

}  // namespace
}  // namespace compose
