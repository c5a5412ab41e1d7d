#include "text/space.h"

#include <cstdint>

namespace text {
namespace {

bool IsSpaceRune(uint32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

// Decodes one well-formed UTF-8 sequence at the start of s; returns its
// length, or 0 when s does not start with one.
size_t DecodeRune(std::string_view s, uint32_t* rune) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.empty()) return 0;
  if (b(0) < 0x80) { *rune = b(0); return 1; }
  auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  if ((b(0) & 0xE0) == 0xC0 && cont(1)) {
    *rune = ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
    return *rune >= 0x80 ? 2 : 0;
  }
  if ((b(0) & 0xF0) == 0xE0 && cont(1) && cont(2)) {
    *rune = ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    return *rune >= 0x800 ? 3 : 0;
  }
  return 0;  // no white space needs four bytes
}

// Length of the white-space character that ends s, or 0.
size_t TrailingSpaceLength(std::string_view s) {
  for (size_t len = 1; len <= 3 && len <= s.size(); ++len) {
    std::string_view tail = s.substr(s.size() - len);
    uint32_t r = 0;
    if (DecodeRune(tail, &r) == len && IsSpaceRune(r)) return len;
  }
  return 0;
}

}  // namespace

size_t LeadingSpaceLength(std::string_view s) {
  uint32_t r = 0;
  size_t n = DecodeRune(s, &r);
  return (n > 0 && IsSpaceRune(r)) ? n : 0;
}

std::string_view TrimSpace(std::string_view s) {
  while (size_t n = LeadingSpaceLength(s)) s.remove_prefix(n);
  while (size_t n = TrailingSpaceLength(s)) s.remove_suffix(n);
  return s;
}

}  // namespace text
