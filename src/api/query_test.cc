/*
 * Checks query decoding and limit parsing directly, without a server. Fixed examples pin down the
 * results, and random input shows that parsing copes with arbitrary mixes of separators and
 * escapes.
 */
#include "api/query.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(QueryParamsTest, DecodesFirstValuesAndDropsBadPairs) {
  // The second url loses to the first, the value of x is split at its first equals sign only, and
  // k shows that escaped separators survive as data. The pair with the key %zz and the empty pair
  // in && are skipped.
  auto p = api::QueryParams::Parse("url=a%2Fb+c&url=second&bad=%zz&bad2=%4&empty=&flag&x=1=2&%zz=v&&k=%26%3C");
  EXPECT_EQ(p.Get("url"), "a/b c");
  EXPECT_EQ(p.Get("bad"), "");
  EXPECT_EQ(p.Get("bad2"), "");
  EXPECT_EQ(p.Get("empty"), "");
  EXPECT_EQ(p.Get("flag"), "");
  EXPECT_EQ(p.Get("x"), "1=2");
  EXPECT_EQ(p.Get("k"), "&<");
  EXPECT_EQ(p.Get("missing"), "");

  EXPECT_EQ(api::QueryParams::FromTarget("/api/x?url=y#frag").Get("url"), "y");
  EXPECT_EQ(api::QueryParams::FromTarget("/api/x").Get("url"), "");
  // A bad first pair does not hide a later good value of the same key.
  EXPECT_EQ(api::QueryParams::Parse("a=%zz&a=ok").Get("a"), "ok");
}

TEST(QueryParamsTest, NeverFailsOnRandomInput) {
  // The fixed seed makes a failing run repeatable. There is no expectation on the values; the test
  // passes if parsing returns.
  std::mt19937 rng(7);
  const std::string alphabet = "ab=&%+2F0zZ\xFF\x00 ";
  for (int i = 0; i < 5000; ++i) {
    std::string q;
    int len = rng() % 40;
    for (int k = 0; k < len; ++k) q += alphabet[rng() % alphabet.size()];
    auto p = api::QueryParams::Parse(q);
    (void)p.Get("a");
  }
}

TEST(ParseLimitTest, ReadsALeadingInteger) {
  struct Case {
    const char* in;
    int64_t want;
  } cases[] = {
      {"", 50},      {"10", 10},        {"500", 200},  {"200", 200},        {"abc", 50},
      {"30abc", 30}, {"  7", 7},        {"0", 0},      {"-1", -1},          {"+5", 5},
      {"-", 50},     {"9223372036854775807", 200},      {"9223372036854775808", 50},
      {"-9223372036854775808", INT64_MIN},              {"-9223372036854775809", 50},
      {"1.5", 1},    {"x12", 50},
  };
  // Printing the input tells which row of the table failed.
  for (const Case& c : cases) EXPECT_EQ(api::ParseLimit(c.in), c.want) << c.in;
}

}  // namespace
