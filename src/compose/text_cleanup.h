#pragma once
// Feed text made fit for places that show one line of plain text.

#include <cstddef>
#include <string>
#include <string_view>

namespace compose {

// An HTML fragment as one line of plain text: every "<...>" removed (a "<"
// with no ">" after it stays), then &amp; &lt; &gt; &quot; &#39; &nbsp;
// decoded in that order (no other reference), runs of ASCII blanks (space,
// \t, \n, \f, \r) made one space, and Unicode white space trimmed at both ends.
std::string stripHTML(std::string_view s);

// s when it has at most max_len bytes, else its first max_len-3 bytes and
// "...". The cut counts bytes and may split a UTF-8 sequence. max_len >= 3.
std::string truncate(std::string_view s, size_t max_len);

}  // namespace compose
