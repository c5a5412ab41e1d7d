/*
 * Compares the repaired bytes with a table, and checks the validator against that same table.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

TEST(SanitizeUtf8Test, ReplacesEachInvalidByte) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"h\xC3\xA9llo \xF0\x9F\x98\x80", "h\xC3\xA9llo \xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + R + "b"},
      {"\xE2\x82", R + R},                  // truncated three-byte sequence
      {"\xED\xA0\x80", R + R + R},          // surrogate
      {"\xC0\xAF", R + R},                  // overlong
      {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"\x80", R},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::SanitizeUtf8(c.in), c.out);
    // Sanitizing leaves exactly the valid strings unchanged, so the validator's expected answer is
    // whether the two columns are equal.
    EXPECT_EQ(text::IsValidUtf8(c.in), c.in == c.out);
  }
}
