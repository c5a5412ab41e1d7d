/*
 * Counts user-visible characters by walking UTF-8 text once and asking utf8proc whether a cluster
 * breaks between neighbouring code points.
 */
#include "compose/graphemes.h"

#include <utf8proc.h>

#include "text/utf8.h"

namespace compose {

size_t CountGraphemes(std::string_view s) {
  size_t count = 0;
  utf8proc_int32_t previous = -1;
  utf8proc_int32_t state = 0;
  for (size_t i = 0; i < s.size();) {
    utf8proc_int32_t rune = 0xFFFD;
    size_t n = text::ValidSequenceLength(s, i);
    if (n == 0) {
      n = 1;
    } else {
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                       static_cast<utf8proc_ssize_t>(n), &rune);
    }
    // The first code point always opens a cluster; state lets the call look further back than
    // previous, which pairing flags needs.
    if (previous < 0 || utf8proc_grapheme_break_stateful(previous, rune, &state)) ++count;
    previous = rune;
    i += n;
  }
  return count;
}

}  // namespace compose
