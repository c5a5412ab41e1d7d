#include "text/space.h"

#include <cstdint>

#include <utf8proc.h>

#include "text/utf8.h"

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
  if (s.empty()) return 0;
  const size_t n = ValidSequenceLength(s, 0);
  if (n <= 1) {
    *rune = static_cast<unsigned char>(s[0]);
    return n;
  }
  utf8proc_int32_t r = 0;
  utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                   static_cast<utf8proc_ssize_t>(n), &r);
  *rune = static_cast<uint32_t>(r);
  return n;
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
