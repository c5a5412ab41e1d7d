#pragma once
// Percent-encoding of a value for a URL's user information or query: every
// byte other than an ASCII letter, digit, "-", ".", "_" or "~" becomes "%XX"
// (upper-case hex), so the value can never add delimiters of its own.

#include <string>
#include <string_view>

namespace text {

std::string PercentEncode(std::string_view s);

}  // namespace text
