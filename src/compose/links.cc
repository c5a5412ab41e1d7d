/*
 * Finds web addresses in free text with one left-to-right scan, and percent-encodes white space in
 * an address for a link card. The two functions are independent: extractURLs can return an address
 * with Unicode blanks inside, and EncodeBlanks is what encodes them.
 */
#include "compose/links.h"

#include "text/percent.h"
#include "text/space.h"

namespace compose {
namespace {

bool EndsAddress(char c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '\f': case '\r':
    case '<': case '>': case '"': case '\'': case ')':
      return true;
    default:
      return false;
  }
}

bool IsTrailingPunctuation(char c) {
  return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?';
}

// Length of the scheme and "://" when an address starts at s[i], else 0.
// At least one address character must follow.
size_t SchemeLength(std::string_view s, size_t i) {
  std::string_view rest = s.substr(i);
  size_t n = 0;
  if (rest.starts_with("https://")) {
    n = 8;
  } else if (rest.starts_with("http://")) {
    n = 7;
  } else {
    return 0;
  }
  return (n < rest.size() && !EndsAddress(rest[n])) ? n : 0;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// U+FEFF is not Unicode white space, so it is tested apart from LeadingSpaceLength.
size_t BlankLength(std::string_view s) {
  if (s.starts_with(kByteOrderMark)) return kByteOrderMark.size();
  return text::LeadingSpaceLength(s);
}

}  // namespace

std::vector<std::string> extractURLs(std::string_view s) {
  std::vector<std::string> urls;
  size_t i = 0;
  while (i < s.size()) {
    size_t scheme = SchemeLength(s, i);
    if (scheme == 0) {
      ++i;
      continue;
    }
    size_t end = i + scheme;
    while (end < s.size() && !EndsAddress(s[end])) ++end;
    size_t keep = end;
    while (keep > i + scheme && IsTrailingPunctuation(s[keep - 1])) --keep;
    urls.emplace_back(s.substr(i, keep - i));
    // The scan resumes past the whole run, so a second scheme inside an address is not reported on
    // its own.
    i = end;
  }
  return urls;
}

std::string EncodeBlanks(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  for (size_t i = 0; i < url.size();) {
    size_t n = BlankLength(url.substr(i));
    if (n == 0) {
      out += url[i++];
      continue;
    }
    // No byte of a blank is unreserved, so each one is encoded.
    out += text::PercentEncode(url.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace compose
