#pragma once
// UTF-8 helpers. Invalid input is repaired per byte: each byte that does not
// belong to a well-formed sequence stands for one U+FFFD.

#include <string>
#include <string_view>

namespace text {

// Length (1-4) of the well-formed UTF-8 sequence starting at s[i], or 0 when
// s[i] does not start one (stray continuation bytes, overlong forms,
// surrogates, code points above U+10FFFF, truncated sequences).
size_t ValidSequenceLength(std::string_view s, size_t i);

bool IsValidUtf8(std::string_view s);

// s with every invalid byte replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view s);

}  // namespace text
