/*
 * Feeds extractURLs and EncodeBlanks tables of inputs with exact expected results, one test each.
 */
#include "compose/links.h"

#include <gtest/gtest.h>

namespace compose {
namespace {

using Urls = std::vector<std::string>;

TEST(ExtractURLsTest, Cases) {
  struct Case {
    std::string in;
    Urls want;
  };
  const Case cases[] = {
      {"no address here", {}},
      {"", {}},
      {"see https://a.com/x, then http://b.org/y. and https://c.net/z?",
       {"https://a.com/x", "http://b.org/y", "https://c.net/z"}},
      {"wow https://e.com/x?!. end", {"https://e.com/x"}},
      {"https://e.com/:;", {"https://e.com/"}},
      {"https://...", {"https://"}},
      {"HTTP://EXAMPLE.COM and Https://e.com", {}},
      {"<a href=\"https://e.com/q?a=1\">x</a>", {"https://e.com/q?a=1"}},
      {"(see https://e.com/p)", {"https://e.com/p"}},
      {"'https://e.com/s'", {"https://e.com/s"}},
      {"<https://e.com/t>", {"https://e.com/t"}},
      {"https://a.com https://a.com", {"https://a.com", "https://a.com"}},
      {"https:// alone", {}},
      {"https://", {}},
      {"httpss://e.com", {}},
      {"prefixhttps://e.com/z", {"https://e.com/z"}},
      {"https://e.com/a:b;c", {"https://e.com/a:b;c"}},
      {"x\thttps://e.com/t\ty", {"https://e.com/t"}},
      {"https://e.com/a\fb", {"https://e.com/a"}},
      {"https://e.com/a\rb", {"https://e.com/a"}},
      {"https://e.com/a\nb", {"https://e.com/a"}},
      {"https://e.com/a\vb", {"https://e.com/a\vb"}},
      {"https://e.com/a\xC2\xA0" "b", {"https://e.com/a\xC2\xA0" "b"}},
      {"https://\xE4\xBE\x8B.jp/\xE3\x83\x91", {"https://\xE4\xBE\x8B.jp/\xE3\x83\x91"}},
      {"https://news.ycombinator.com/item?id=1.", {"https://news.ycombinator.com/item?id=1"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extractURLs(c.in), c.want) << "input: " << c.in;
  }
}

TEST(EncodeBlanksTest, Cases) {
  struct Case {
    std::string in;
    std::string want;
  };
  // The percent sign is no blank, so %20 stays as it is and is not turned into %2520. Multi-byte
  // blanks become one escape per byte, U+3000 giving %E3%80%80, while other non-ASCII bytes, such
  // as those in the host name, are copied unchanged.
  const Case cases[] = {
      {"https://e.com/a b", "https://e.com/a%20b"},
      {" https://e.com/ ", "%20https://e.com/%20"},
      {"https://e.com/a\tb\nc\rd\fe\vf", "https://e.com/a%09b%0Ac%0Dd%0Ce%0Bf"},
      {"https://e.com/a\xC2\xA0" "b", "https://e.com/a%C2%A0b"},
      {"https://e.com/a\xE3\x80\x80" "b", "https://e.com/a%E3%80%80b"},
      {"https://e.com/a\xEF\xBB\xBF" "b", "https://e.com/a%EF%BB%BFb"},
      {"https://e.com/a%20b", "https://e.com/a%20b"},
      {"https://\xE4\xBE\x8B.jp/?q=1", "https://\xE4\xBE\x8B.jp/?q=1"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeBlanks(c.in), c.want) << "input: " << c.in;
  }
}

}  // namespace
}  // namespace compose
