#pragma once
// A point in time with nanosecond resolution over the whole range from
// year 1 on. The zero value (0001-01-01T00:00:00Z) stands for "no time".

#include <chrono>
#include <cstdint>
#include <string>

struct Time {
  // Seconds since 1970-01-01T00:00:00Z, and nanoseconds within that second
  // (always 0..999,999,999).
  int64_t unix_seconds = kZeroUnixSeconds;
  int32_t nanos = 0;

  static constexpr int64_t kZeroUnixSeconds = -62135596800;  // 0001-01-01

  bool IsZero() const { return unix_seconds == kZeroUnixSeconds && nanos == 0; }
  static Time Now();
  static Time FromUnixMicros(int64_t micros);

  friend bool operator==(const Time&, const Time&) = default;
};

// RFC 3339 in UTC with up to nine fractional digits, trailing zeros (and an
// all-zero fraction) dropped: 2024-05-06T07:08:09.123456Z.
std::string FormatRFC3339Nano(const Time& t);

// RFC 3339 in UTC with whole seconds: 2024-05-06T07:08:09Z.
std::string FormatRFC3339(const Time& t);
