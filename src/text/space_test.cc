#include "text/space.h"

#include <gtest/gtest.h>

TEST(TrimSpaceTest, TrimsAsciiAndUnicodeWhiteSpace) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"  a b  ", "a b"},
      {"\t\r\nvalue\r", "value"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},          // NBSP, ideographic space
      {"\xE2\x80\x83x\xC2\x85", "x"},          // em space, NEL
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},      // zero-width space is not white space
      {"\xFFx\xFF", "\xFFx\xFF"},              // invalid bytes stay
      {"   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(text::TrimSpace(c.in), c.out) << c.in;
}
