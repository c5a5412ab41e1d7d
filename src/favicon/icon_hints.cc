/*
 * Reads sizes and types out of plain text, without fetching anything or keeping state. Sizes from
 * a declaration and from a URL both pass through ParseOneSize and so through ParseDimension, which
 * gives them the same range of 1 to INT_MAX. PathOf keeps the URL hints away from host, query and
 * fragment. Text that says nothing usable gives nullopt or "", which callers can treat as unknown.
 */
#include "favicon/icon_hints.h"

#include <climits>

#include "favicon/ascii.h"

namespace favicon {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "WxH" with both numbers positive.
std::optional<IconSize> ParseOneSize(std::string_view token) {
  const size_t x = token.find_first_of("xX");
  if (x == std::string_view::npos) return std::nullopt;
  std::optional<int> width = ParseDimension(token.substr(0, x));
  // Only the first x splits the token: "16x16x16" leaves "16x16" as the height, which
  // ParseDimension refuses because of its x.
  std::optional<int> height = ParseDimension(token.substr(x + 1));
  if (!width || !height) return std::nullopt;
  return IconSize{*width, *height};
}

bool Larger(const IconSize& a, const IconSize& b) {
  return a.width != b.width ? a.width > b.width : a.height > b.height;
}

// The path of an absolute or relative URL, without query and fragment.
std::string_view PathOf(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  if (size_t sep = url.find("://"); sep != std::string_view::npos) {
    const size_t slash = url.find('/', sep + 3);
    return slash == std::string_view::npos ? std::string_view() : url.substr(slash);
  }
  if (url.starts_with("//")) {
    const size_t slash = url.find('/', 2);
    return slash == std::string_view::npos ? std::string_view() : url.substr(slash);
  }
  return url;
}

}  // namespace

std::optional<int> ParseDimension(std::string_view text) {
  if (text.empty()) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked after every digit, so value is at most INT_MAX before the next multiplication and
    // cannot overflow long long, however long the text is.
    if (value > INT_MAX) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<IconSize> ParseSizes(std::string_view sizes) {
  std::optional<IconSize> best;
  size_t pos = 0;
  while (pos < sizes.size()) {
    while (pos < sizes.size() && IsBlank(sizes[pos])) ++pos;
    size_t end = pos;
    while (end < sizes.size() && !IsBlank(sizes[end])) ++end;
    if (end > pos) {
      std::optional<IconSize> size = ParseOneSize(sizes.substr(pos, end - pos));
      // Only a strictly larger size replaces best. In "32x16 32x64" the widths tie and the height
      // decides for the second.
      if (size && (!best || Larger(*size, *best))) best = size;
    }
    pos = end;
  }
  return best;
}

std::optional<IconSize> SizeFromURL(std::string_view url) {
  const std::string_view path = PathOf(url);
  std::optional<IconSize> found;
  // The bounds guarantee a neighbour on both sides of x. Writing x + 1 < size() also avoids the
  // wrap-around of size() - 1 on an empty path.
  for (size_t x = 1; x + 1 < path.size(); ++x) {
    if ((path[x] != 'x' && path[x] != 'X') || !IsDigit(path[x - 1]) || !IsDigit(path[x + 1])) {
      continue;
    }
    size_t begin = x;
    while (begin > 0 && IsDigit(path[begin - 1])) --begin;
    size_t end = x + 1;
    while (end < path.size() && IsDigit(path[end])) ++end;
    // A refused match such as "0x0" leaves an earlier find in place.
    if (std::optional<IconSize> size = ParseOneSize(path.substr(begin, end - begin))) found = size;
  }
  return found;
}

std::string MimeFromURL(std::string_view url) {
  const std::string_view path = PathOf(url);
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the segment.
  const std::string_view segment = path.substr(path.rfind('/') + 1);
  const size_t dot = segment.rfind('.');
  if (dot == std::string_view::npos) return "";
  const std::string ext = AsciiLower(segment.substr(dot + 1));
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "ico") return "image/x-icon";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "webp") return "image/webp";
  if (ext == "bmp") return "image/bmp";
  return "";
}

std::string NormalizeMime(std::string_view declared) {
  // Parameters go before the blanks are trimmed, so a blank in front of the ";" is removed as
  // well.
  return AsciiLower(TrimBlanks(declared.substr(0, declared.find(';'))));
}

}  // namespace favicon
