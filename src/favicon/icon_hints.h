#pragma once
// What an icon's declaration or address says about its size and type.

#include <optional>
#include <string>
#include <string_view>

namespace favicon {

struct IconSize {
  int width = 0;
  int height = 0;

  bool operator==(const IconSize&) const = default;
};

// The largest size of a "sizes" list such as "16x16 32X32" (by width, then
// height). "any", tokens that are not two positive whole numbers around an
// "x" or "X", and numbers beyond int give nothing.
std::optional<IconSize> ParseSizes(std::string_view sizes);

// A size written in a URL's path, as in "/icon-192x192.png"; the last one
// when there are several. Host, query and fragment are not looked at.
std::optional<IconSize> SizeFromURL(std::string_view url);

// One positive whole number, such as an og:image:width value, or nothing.
std::optional<int> ParseDimension(std::string_view text);

// The MIME type that the extension of a URL's last path segment names (any
// case): png, jpg, jpeg, gif, ico, svg, webp, bmp. "" for any other.
std::string MimeFromURL(std::string_view url);

// A declared type as compared: blanks and parameters cut, lower case.
// "Image/PNG; q=1" gives "image/png".
std::string NormalizeMime(std::string_view declared);

}  // namespace favicon
