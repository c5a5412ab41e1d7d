/*
 * Checks the exact text that text::WriteJson produces: how strings are escaped, and in what order
 * the keys of an object appear for each of the two nlohmann JSON types.
 */
#include "text/json_write.h"

#include <gtest/gtest.h>

TEST(WriteJsonTest, EscapesStrings) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
      {"q\"\\", R"("q\"\\")"},
      {"\n\r\t\x01\x1f", R"("\n\r\t\u0001\u001f")"},
      {"bad\xFF\xFE", R"("bad\ufffd\ufffd")"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
  };
  for (const Case& c : cases) EXPECT_EQ(text::WriteJson(nlohmann::json(c.in)), c.out);
}

// nlohmann::json keeps its keys in a sorted map, so url, status, account, n come out as account,
// n, status, url; ordered_json keeps the order of insertion.
TEST(WriteJsonTest, ObjectsSortedOrInDeclaredOrder) {
  nlohmann::json sorted{{"url", "u"}, {"status", "s"}, {"account", "a"}, {"n", 3}};
  EXPECT_EQ(text::WriteJson(sorted), R"({"account":"a","n":3,"status":"s","url":"u"})");

  nlohmann::ordered_json ordered;
  ordered["url"] = "u";
  ordered["status"] = "s";
  ordered["list"] = nlohmann::ordered_json::array();
  ordered["flag"] = true;
  ordered["none"] = nullptr;
  ordered["x"] = 1.5;
  EXPECT_EQ(text::WriteJson(ordered), R"({"url":"u","status":"s","list":[],"flag":true,"none":null,"x":1.5})");
}
