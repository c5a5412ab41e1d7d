#pragma once
// Larger renditions of known thumbnail URLs.

#include <string>
#include <string_view>

namespace images {

// The host of the BBC's image CDN.
inline constexpr std::string_view kBbcImageHost = "ichef.bbci.co.uk";

// For a URL that contains kBbcImageHost anywhere, the first "/standard/240/"
// and then the first "/standard/480/" become "/standard/800/". Any other URL
// comes back unchanged.
std::string upgradeImageURL(std::string_view url);

}  // namespace images
