/*
 * Splits times into whole seconds and a nanosecond part that is never negative, and prints them as
 * RFC 3339 in UTC. Both formatters share FormatSeconds, which finds the date through CivilFromDays
 * and does not use the C library's calendar functions.
 */
#include "common/time.h"

#include <cstdio>

namespace {

// Civil date from days since 1970-01-01 (H. Hinnant's algorithm); valid for
// the whole proleptic Gregorian range we carry.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  // Counts from 0000-03-01, so that a leap day is the last day of its year. For day 11016 the
  // steps give era 4, doe 146096, yoe 399, doy 365 and mp 11, which is 2000-02-29.
  z += 719468;
  // Division truncates toward zero; the shift by 146096 makes it round down for negative z.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

std::string FormatSeconds(int64_t unix_seconds) {
  int64_t days = unix_seconds / 86400;
  int64_t secs = unix_seconds % 86400;
  // Before 1970 the remainder is negative: -1 becomes second 86399 of day -1, or 23:59:59 on
  // 1969-12-31.
  if (secs < 0) {
    secs += 86400;
    days -= 1;
  }
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, &y, &m, &d);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", static_cast<long long>(y), m,
                d, static_cast<long long>(secs / 3600), static_cast<long long>(secs / 60 % 60),
                static_cast<long long>(secs % 60));
  return buf;
}

}  // namespace

Time Time::Now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  Time t;
  t.unix_seconds = ns / 1'000'000'000;
  t.nanos = static_cast<int32_t>(ns % 1'000'000'000);
  if (t.nanos < 0) {
    t.nanos += 1'000'000'000;
    t.unix_seconds -= 1;
  }
  return t;
}

Time Time::FromUnixMicros(int64_t micros) {
  Time t;
  t.unix_seconds = micros / 1'000'000;
  int64_t rest = micros % 1'000'000;
  // Keeps nanos in range: -1 gives unix_seconds -1 and nanos 999,999,000.
  if (rest < 0) {
    rest += 1'000'000;
    t.unix_seconds -= 1;
  }
  t.nanos = static_cast<int32_t>(rest * 1000);
  return t;
}

std::string FormatRFC3339(const Time& t) { return FormatSeconds(t.unix_seconds) + "Z"; }

std::string FormatRFC3339Nano(const Time& t) {
  std::string out = FormatSeconds(t.unix_seconds);
  // The trimming loop relies on a nonzero digit to stop at; 120000000 is cut from ".120000000" to
  // ".12".
  if (t.nanos != 0) {
    char frac[16];
    std::snprintf(frac, sizeof frac, ".%09d", t.nanos);
    std::string f = frac;
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  return out + "Z";
}
