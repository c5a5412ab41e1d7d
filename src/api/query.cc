/*
 * Turns the raw query of a request into a key-value map and reads the limit parameter. FromTarget
 * cuts the query out of the target and hands it to Parse, which splits it into pairs and decodes
 * each half with QueryUnescape. Splitting comes before decoding, so an escaped %26 or %3D ends up
 * inside a value and does not act as a separator.
 */
#include "api/query.h"

#include <cstdint>

namespace api {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> QueryUnescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both digits must be present: in "%4" i + 2 is 2, equal to the size, so the text is
      // malformed, while "%2F" passes and gives 2 * 16 + 15 = 47, a slash.
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = HexValue(s[i + 1]);
      int lo = HexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

QueryParams QueryParams::Parse(std::string_view raw) {
  QueryParams params;
  while (!raw.empty()) {
    size_t amp = raw.find('&');
    std::string_view pair = raw.substr(0, amp);
    raw = (amp == std::string_view::npos) ? std::string_view() : raw.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    auto key = QueryUnescape(pair.substr(0, eq));
    auto value = QueryUnescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    // One bad half drops the pair before it reaches the map, so it cannot take the place of a
    // later good pair.
    if (!key || !value) continue;
    params.values_.emplace(std::move(*key), std::move(*value));  // keeps the first value
  }
  return params;
}

QueryParams QueryParams::FromTarget(std::string_view target) {
  size_t q = target.find('?');
  if (q == std::string_view::npos) return QueryParams();
  std::string_view query = target.substr(q + 1);
  size_t hash = query.find('#');
  // The fragment is cut before decoding, so an escaped %23 stays in its value.
  return Parse(query.substr(0, hash));
}

std::string QueryParams::Get(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second;
}

int64_t ParseLimit(const std::string& value) {
  constexpr int64_t kDefault = 50, kMax = 200;
  size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t' || value[i] == '\n' || value[i] == '\r')) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
    negative = value[i] == '-';
    ++i;
  }
  if (i >= value.size() || value[i] < '0' || value[i] > '9') return kDefault;
  int64_t n = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    int digit = value[i] - '0';
    // Negative numbers are built by subtracting, because the lowest 64-bit value has no positive
    // counterpart: the digits 9223372036854775808 overflow and give 50 without a sign, but fit
    // after a minus.
    if (__builtin_mul_overflow(n, 10, &n) ||
        (negative ? __builtin_sub_overflow(n, digit, &n) : __builtin_add_overflow(n, digit, &n))) {
      return kDefault;
    }
  }
  return n > kMax ? kMax : n;
}

}  // namespace api
