#pragma once
// Unicode case mapping (simple, per code point). Bytes that are not valid
// UTF-8 pass through unchanged.

#include <string>
#include <string_view>

namespace text {

std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);

}  // namespace text
