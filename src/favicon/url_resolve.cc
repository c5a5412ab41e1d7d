/*
 * Resolves a reference by splitting it and the base into parts, choosing each part from one or the
 * other, and joining them again. Clean runs on the reference before the split, while the base is
 * used as given. The parts are views, so the texts behind them must live until Recompose has
 * copied them.
 */
#include "favicon/url_resolve.h"

#include "favicon/ascii.h"

namespace favicon {
namespace {

// An absent part differs from an empty one: "a?" has an empty query and keeps its "?", while "a"
// has none.
struct Reference {
  std::optional<std::string_view> scheme;
  std::optional<std::string_view> authority;
  std::string_view path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of a scheme and its ":" at the start of s, or 0.
size_t SchemeLength(std::string_view s) {
  if (s.empty() || !IsAlpha(s[0])) return 0;
  for (size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == ':') return i + 1;
    // A "/" ahead of the colon ends the search, so "img/a:b" is a path and has no scheme.
    if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

// RFC 3986 appendix B, with a scheme only where its syntax allows one.
Reference Split(std::string_view s) {
  Reference r;
  if (size_t n = SchemeLength(s); n > 0) {
    r.scheme = s.substr(0, n - 1);
    s.remove_prefix(n);
  }
  if (s.starts_with("//")) {
    s.remove_prefix(2);
    const size_t end = s.find_first_of("/?#");
    r.authority = s.substr(0, end);
    s = end == std::string_view::npos ? std::string_view() : s.substr(end);
  }
  // The fragment is cut off before the query is sought, since it may hold a "?" itself: "g#s?x"
  // has the fragment "s?x" and no query.
  if (size_t hash = s.find('#'); hash != std::string_view::npos) {
    r.fragment = s.substr(hash + 1);
    s = s.substr(0, hash);
  }
  if (size_t q = s.find('?'); q != std::string_view::npos) {
    r.query = s.substr(q + 1);
    s = s.substr(0, q);
  }
  r.path = s;
  return r;
}

// Section 5.2.4.
std::string RemoveDotSegments(std::string_view in) {
  std::string out;
  auto pop_segment = [&out] {
    // Cuts the last segment with its slash, so "/b/c" becomes "/b". On an empty output nothing
    // happens, so surplus ".." segments stop at the root.
    const size_t slash = out.rfind('/');
    out.erase(slash == std::string::npos ? 0 : slash);
  };
  // For "/b/c/../g" the output grows to "/b/c", falls back to "/b" at "/../", and ends as "/b/g".
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = in.substr(0, 1);
    } else if (in.starts_with("/../")) {
      // Three of the four characters go, and the slash left over begins the next segment.
      in.remove_prefix(3);
      pop_segment();
    } else if (in == "/..") {
      in = in.substr(0, 1);
      pop_segment();
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // Searching from 1 keeps a leading slash with its segment. At least one character is taken
      // each time, so the loop ends.
      const size_t end = in.find('/', 1);
      const std::string_view segment = in.substr(0, end);
      out += segment;
      in.remove_prefix(segment.size());
    }
  }
  return out;
}

// Section 5.2.3.
std::string Merge(const Reference& base, std::string_view path) {
  if (base.authority && base.path.empty()) return "/" + std::string(path);
  const size_t slash = base.path.rfind('/');
  if (slash == std::string_view::npos) return std::string(path);
  return std::string(base.path.substr(0, slash + 1)) + std::string(path);
}

bool NeedsEscape(unsigned char c) {
  // "%" is not escaped, so an existing "%20" stays as it is.
  if (c <= 0x20 || c >= 0x7f) return true;
  return std::string_view("\"<>^`{|}").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string Clean(std::string_view ref) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  while (!ref.empty() && static_cast<unsigned char>(ref.front()) <= 0x20) ref.remove_prefix(1);
  while (!ref.empty() && static_cast<unsigned char>(ref.back()) <= 0x20) ref.remove_suffix(1);
  std::string out;
  out.reserve(ref.size());
  for (char ch : ref) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Dropped ahead of the escape test, which would turn a tab into "%09".
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '\\') {
      out += '/';
    } else if (NeedsEscape(c)) {
      out += '%';
      // High half first: a blank, 0x20, gives "%20".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

// Section 5.3.
std::string Recompose(std::string_view scheme, std::optional<std::string_view> authority,
                      std::string_view path, std::optional<std::string_view> query,
                      std::optional<std::string_view> fragment) {
  std::string out = AsciiLower(scheme) + ":";
  if (authority) {
    out += "//";
    out += *authority;
  }
  out += path;
  if (query) {
    out += '?';
    out += *query;
  }
  if (fragment) {
    out += '#';
    out += *fragment;
  }
  return out;
}

}  // namespace

// Section 5.2.2, strict form.
std::optional<std::string> ResolveReference(std::string_view base_text, std::string_view ref_text) {
  const Reference base = Split(base_text);
  if (!base.scheme) return std::nullopt;
  // This needs a named variable, because the parts of ref point into it.
  const std::string cleaned = Clean(ref_text);
  const Reference ref = Split(cleaned);

  // A reference with its own scheme takes nothing from the base, even if the schemes match:
  // "http:g" stays "http:g".
  if (ref.scheme) {
    return Recompose(*ref.scheme, ref.authority, RemoveDotSegments(ref.path), ref.query,
                     ref.fragment);
  }
  if (ref.authority) {
    return Recompose(*base.scheme, ref.authority, RemoveDotSegments(ref.path), ref.query,
                     ref.fragment);
  }
  // An empty path keeps the base's path, and its query too unless the reference has one. The
  // base's fragment is not carried over.
  if (ref.path.empty()) {
    return Recompose(*base.scheme, base.authority, base.path, ref.query ? ref.query : base.query,
                     ref.fragment);
  }
  // Dots are removed after merging, so that "../g" can climb out of the base's directory.
  const std::string path =
      ref.path.starts_with('/') ? RemoveDotSegments(ref.path) : RemoveDotSegments(Merge(base, ref.path));
  return Recompose(*base.scheme, base.authority, path, ref.query, ref.fragment);
}

}  // namespace favicon
