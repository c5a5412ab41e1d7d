#include "handle/normalize.h"

#include <gtest/gtest.h>

namespace handle {
namespace {

TEST(NormalizeURLTest, DropsSchemeThenWww) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"https://www.example.com/feed", "example.com/feed"},
      {"http://example.com/rss", "example.com/rss"},
      {"www.example.com/rss", "example.com/rss"},
      {"http://www.example.com", "example.com"},
      // Case-sensitive prefixes; other schemes are not known.
      {"HTTPS://www.example.com", "HTTPS://www.example.com"},
      {"https://WWW.example.com", "WWW.example.com"},
      {"ftp://www.example.com", "ftp://www.example.com"},
      // One scheme and one "www." at most, and only at the front.
      {"https://http://x", "http://x"},
      {"www.www.example.com", "www.example.com"},
      {"example.com/www.x", "example.com/www.x"},
      // Trailing slash, query and case are kept.
      {"https://Example.com/Feed/?a=B", "Example.com/Feed/?a=B"},
      {"", ""},
      {"https://", ""},
      {"www.", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormalizeURL(c.in), c.want) << c.in;
  }
}

}  // namespace
}  // namespace handle
