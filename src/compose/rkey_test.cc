#include "compose/rkey.h"

#include <gtest/gtest.h>

namespace compose {
namespace {

Time At(int64_t unix_seconds, int32_t nanos) {
  Time t;
  t.unix_seconds = unix_seconds;
  t.nanos = nanos;
  return t;
}

// 2024-05-06T07:08:09.123456Z
const Time kMay2024 = At(1714979289, 123456000);

TEST(GenerateRkeyTest, Keys) {
  struct Case {
    const char* name;
    std::string guid;
    Time time;
    std::string want;
  };
  const Case cases[] = {
      {"worked example", "item-42", kMay2024, "3krsixpamo2z5"},
      {"zero time", "item-42", Time{}, "22222222222z5"},
      {"just before 1970", "item-42", At(-1, 999999999), "22222222222z5"},
      {"epoch", "item-42", At(0, 0), "22222222222z5"},
      {"other identity, same time", "item-43", kMay2024, "3krsixpamo26m"},
      {"link as identity", "https://example.com/a", kMay2024, "3krsixpamo2hk"},
      {"multi-byte identity, one microsecond", "\xCE\xA9", At(0, 1000), "22222222223bc"},
      {"last microsecond within 53 bits", "item-42",
       Time::FromUnixMicros((int64_t{1} << 53) - 1), "bzzzzzzzzzzz5"},
      {"53-bit count wraps to 0", "item-42", Time::FromUnixMicros(int64_t{1} << 53),
       "22222222222z5"},
      {"empty identity", "", kMay2024, ""},
      {"empty identity, zero time", "", Time{}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GenerateRkey(c.guid, c.time), c.want) << c.name;
  }
}

TEST(GenerateRkeyTest, WrapStartsAtTheDocumentedInstant) {
  EXPECT_EQ(FormatRFC3339Nano(Time::FromUnixMicros(int64_t{1} << 53)),
            "2255-06-05T23:47:34.740992Z");
}

TEST(GenerateRkeyTest, SubMicrosecondDifferencesGiveTheSameKey) {
  EXPECT_EQ(GenerateRkey("item-42", At(1714979289, 123456000)),
            GenerateRkey("item-42", At(1714979289, 123456999)));
  EXPECT_NE(GenerateRkey("item-42", At(1714979289, 123456999)),
            GenerateRkey("item-42", At(1714979289, 123457000)));
}

TEST(GenerateRkeyTest, KeysSortAsTheirTimes) {
  std::string earlier = GenerateRkey("item-42", At(1714979289, 0));
  std::string later = GenerateRkey("item-42", At(1714979290, 0));
  EXPECT_LT(earlier, later);
  EXPECT_EQ(earlier.size(), 13u);
}

}  // namespace
}  // namespace compose
