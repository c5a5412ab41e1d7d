/*
 * Changes the case of UTF-8 text one code point at a time. ToLower and ToUpper each pass a mapping
 * to MapRunes, which decodes, maps and re-encodes; pure ASCII input skips the decoding.
 */
#include "text/case.h"

#include <utf8proc.h>

#include "text/utf8.h"

namespace text {
namespace {

bool IsAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

template <class Map>
std::string MapRunes(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  if (IsAscii(s)) {
    for (char c : s) out += static_cast<char>(map(static_cast<unsigned char>(c)));
    return out;
  }
  for (size_t i = 0; i < s.size();) {
    size_t n = ValidSequenceLength(s, i);
    // A length of 0 marks an invalid byte and 1 an ASCII byte. Either way one byte is consumed, so
    // the loop moves on even through broken input.
    if (n <= 1) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      // Invalid bytes are kept as they are.
      out += (n == 1) ? static_cast<char>(map(c)) : static_cast<char>(c);
      i += 1;
      continue;
    }
    utf8proc_int32_t rune = 0;
    utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                     static_cast<utf8proc_ssize_t>(n), &rune);
    // Four bytes hold the longest UTF-8 sequence. The mapped character may differ in length from
    // the original, so len is used here, not n.
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t len = utf8proc_encode_char(map(rune), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
    i += n;
  }
  return out;
}

}  // namespace

std::string ToLower(std::string_view s) {
  return MapRunes(s, [](utf8proc_int32_t r) {
    if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + ('a' - 'A') : r;
    return utf8proc_tolower(r);
  });
}

std::string ToUpper(std::string_view s) {
  // utf8proc maps ß to ẞ; Unicode's simple mapping keeps ß.
  return MapRunes(s, [](utf8proc_int32_t r) {
    if (r < 0x80) return (r >= 'a' && r <= 'z') ? r - ('a' - 'A') : r;
    return r == 0xDF ? r : utf8proc_toupper(r);
  });
}

}  // namespace text
