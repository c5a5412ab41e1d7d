/*
 * Compares PercentEncode with literal results, among them a multi-byte character, a byte that is
 * not valid UTF-8 and an embedded NUL.
 */
#include "text/percent.h"

#include <gtest/gtest.h>

TEST(PercentEncodeTest, KeepsOnlyUnreservedBytes) {
  EXPECT_EQ(text::PercentEncode("aZ09-._~"), "aZ09-._~");
  EXPECT_EQ(text::PercentEncode("p @:/?#&=+%"), "p%20%40%3A%2F%3F%23%26%3D%2B%25");
  EXPECT_EQ(text::PercentEncode("\xC3\xA9\xFF"), "%C3%A9%FF");
  EXPECT_EQ(text::PercentEncode(std::string("a\0b", 3)), "a%00b");
}
