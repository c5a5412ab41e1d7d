#include "compose/text_cleanup.h"

#include <gtest/gtest.h>

namespace compose {
namespace {

TEST(StripHTMLTest, Cases) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"<p>Hello&nbsp;<b>world</b>\n</p>", "Hello world"},
      {"&amp;lt;", "<"},
      {"&lt;script&gt;alert(1)&lt;/script&gt;", "<script>alert(1)</script>"},
      {"x < y and y > z", "x z"},
      {"a < b", "a < b"},
      {"It&#8217;s", "It&#8217;s"},
      {"&quot;q&quot; &#39;s&#39;", "\"q\" 's'"},
      {"a&amp;nbsp;b", "a b"},
      {"&copy; &eacute;", "&copy; &eacute;"},
      {"<br/> \n\t<div class=\"x\"></div>\r\n ", ""},
      {"", ""},
      {"line one\n\nline\ttwo\r\n\f  three", "line one line two three"},
      {"<a\nhref='x'>multi-line tag</a>", "multi-line tag"},
      {"a\v\vb", "a\v\vb"},
      {"a \v b", "a \v b"},
      {"\va\v", "a"},
      {"a\xC2\xA0\xC2\xA0" "b", "a\xC2\xA0\xC2\xA0" "b"},
      {"\xC2\xA0 a \xE3\x80\x80", "a"},
      {"<<b>>", ">"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stripHTML(c.in), c.want) << "input: " << c.in;
  }
}

TEST(TruncateTest, Cases) {
  const std::string a296(296, 'a');
  struct Case {
    const char* name;
    std::string in;
    size_t max_len;
    std::string want;
  };
  const Case cases[] = {
      {"fits exactly", std::string(300, 'a'), 300, std::string(300, 'a')},
      {"one byte over", std::string(301, 'a'), 300, std::string(297, 'a') + "..."},
      {"cut inside a character", a296 + "\xC3\xA9" + std::string(10, 'b'), 300,
       a296 + "\xC3" + "..."},
      {"short", "abc", 300, "abc"},
      {"empty", "", 300, ""},
      {"smallest budget", "abcd", 3, "..."},
  };
  for (const Case& c : cases) {
    std::string got = truncate(c.in, c.max_len);
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_LE(got.size(), c.max_len) << c.name;
  }
}

}  // namespace
}  // namespace compose
