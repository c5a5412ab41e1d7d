#pragma once
// White-space trimming that knows Unicode white space (NBSP, NEL, U+2000..,
// U+3000 ...), not only ASCII blanks.

#include <string_view>

namespace text {

// Length in bytes of the white-space character at the start of s, or 0.
size_t LeadingSpaceLength(std::string_view s);

// s without white space at either end.
std::string_view TrimSpace(std::string_view s);

}  // namespace text
