#pragma once
// Text length as the PDS measures it for its limits.

#include <cstddef>
#include <string_view>

namespace compose {

// Number of extended grapheme clusters in s. Each byte that is not valid
// UTF-8 counts as one U+FFFD, as it will be written.
size_t CountGraphemes(std::string_view s);

}  // namespace compose
