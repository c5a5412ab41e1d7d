/*
 * Pins both RFC 3339 formats on the same times: the zero value, the epoch, fractions of different
 * lengths, a time before 1970 and a leap day.
 */
#include "common/time.h"

#include <gtest/gtest.h>

TEST(TimeTest, FormatsRFC3339) {
  struct Case {
    Time t;
    const char* nano;
    const char* whole;
  } cases[] = {
      {Time{}, "0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
      {Time::FromUnixMicros(0), "1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z"},
      {Time::FromUnixMicros(1714979289123456), "2024-05-06T07:08:09.123456Z",
       "2024-05-06T07:08:09Z"},
      {Time{1714979289, 120000000}, "2024-05-06T07:08:09.12Z", "2024-05-06T07:08:09Z"},
      {Time{1714979289, 1}, "2024-05-06T07:08:09.000000001Z", "2024-05-06T07:08:09Z"},
      {Time::FromUnixMicros(-1), "1969-12-31T23:59:59.999999Z", "1969-12-31T23:59:59Z"},
      {Time{951782400, 0}, "2000-02-29T00:00:00Z", "2000-02-29T00:00:00Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatRFC3339Nano(c.t), c.nano);
    // The fraction is cut, not rounded: one microsecond before the epoch still prints as second
    // 59.
    EXPECT_EQ(FormatRFC3339(c.t), c.whole);
  }
}

TEST(TimeTest, ZeroTimeIsTheDefault) {
  EXPECT_TRUE(Time{}.IsZero());
  // The epoch is a real time; "no time" is year 1.
  EXPECT_FALSE(Time::FromUnixMicros(0).IsZero());
  EXPECT_FALSE(Time::Now().IsZero());
}
