/*
 * Parses a URL into scheme, host, port and decoded path, or returns an error text. ParseURL cuts
 * off the fragment, and ParseReference then takes off scheme, query and authority, passing string
 * views down until Unescape builds the decoded text. These borders are found before decoding, so
 * an escaped "/" or "#" cannot move them. host_port is filled first, and SplitHostPort derives
 * host and port from it. Userinfo and fragment are checked but not kept, and the query is dropped.
 */
#include "handle/url.h"

#include <cstdint>
#include <utility>

#include "text/case.h"

namespace handle {
namespace {

// Unescape only decodes kPath, kFragment and kUserinfo; kHost and kZone add their own limits on
// bytes and escapes.
enum class Part { kPath, kFragment, kUserinfo, kHost, kZone };

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Takes only bytes that IsHex accepts; others would fall through to the last line and give a
// meaningless number.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool IsAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// ASCII bytes a host may hold as they are. ":" and "[]" take part in the
// port and IPv6 syntax; "<>\"" are let through because they cannot be
// escaped in a host either.
bool IsHostByte(unsigned char c) {
  if (IsAlnum(c)) return true;
  return std::string_view("-._~!$&'()*+,;=:[]<>\"").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

std::string Quote(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string EscapeError(std::string_view at) {
  return "invalid URL escape " + Quote(at.substr(0, 3));
}

// Checks and decodes the percent escapes of one part of a URL. Hosts and
// zones are also checked byte by byte.
Result<std::string> Unescape(std::string_view s, Part part) {
  const bool hostlike = part == Part::kHost || part == Part::kZone;
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c != '%') {
      if (hostlike && c < 0x80 && !IsHostByte(c)) {
        return Fail("invalid character " + Quote(s.substr(i, 1)) + " in host name");
      }
      out += s[i];
      ++i;
      continue;
    }
    // The length test comes first, so a "%" too near the end is caught before its digits are read.
    if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) {
      return Fail(EscapeError(s.substr(i)));
    }
    const std::string_view escape = s.substr(i, 3);
    const int value = HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]);
    // A host escapes only non-ASCII bytes, and "%" for IPv6 zones; a zone
    // may escape what a host could hold anyway, and a blank.
    if (part == Part::kHost && value < 0x80 && escape != "%25") {
      return Fail(EscapeError(escape));
    }
    if (part == Part::kZone && escape != "%25" && value != ' ' &&
        (value >= 0x80 || !IsHostByte(static_cast<unsigned char>(value)))) {
      return Fail(EscapeError(escape));
    }
    out += static_cast<char>(value);
    i += 3;
  }
  return out;
}

// Takes the colon along with the digits. Empty text means no port, and a bare ":" is allowed too,
// so a URL may have the colon and still an empty port.
bool ValidOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (char c : port.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Dotted-quad IPv4 without leading zeros.
bool ValidIPv4(std::string_view s) {
  int value = 0;
  int digits = 0;
  int dots = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      // A lone 0 may not be followed by another digit: "0" passes and "01" does not.
      if (digits == 1 && value == 0) return false;
      value = value * 10 + (c - '0');
      ++digits;
      if (value > 255) return false;
    } else if (c == '.') {
      // No group may be empty, so three dots at the end of the loop prove four numbers.
      if (i == 0 || i == s.size() - 1 || s[i - 1] == '.') return false;
      if (dots == 3) return false;
      ++dots;
      value = 0;
      digits = 0;
    } else {
      return false;
    }
  }
  return dots == 3;
}

// An IPv6 address, optionally with a non-empty "%zone".
bool ValidIPv6(std::string_view s) {
  const size_t percent = s.find('%');
  if (percent != std::string_view::npos) {
    // By now "%25" has been decoded to "%", and a zone needs at least one byte after it.
    if (percent + 1 == s.size()) return false;
    s = s.substr(0, percent);
  }
  int ellipsis = -1;  // byte position of "::" in the 16-byte address
  if (s.starts_with("::")) {
    ellipsis = 0;
    s.remove_prefix(2);
    if (s.empty()) return true;
  }
  int bytes = 0;
  while (bytes < 16) {
    size_t digits = 0;
    uint32_t value = 0;
    while (digits < s.size() && IsHex(s[digits])) {
      value = value * 16 + static_cast<uint32_t>(HexValue(s[digits]));
      // Tested before the count goes up, so the fifth digit of a group fails: "12345" is refused,
      // "ffff" is not.
      if (digits > 3 || value > 0xffff) return false;
      ++digits;
    }
    if (digits == 0) return false;
    if (digits < s.size() && s[digits] == '.') {
      // An IPv4 tail fills four bytes. Without "::" it must start at byte 12, after six groups;
      // with it, four bytes must still be free.
      if ((ellipsis < 0 && bytes != 12) || bytes + 4 > 16) return false;
      // The digits just scanned are still in s, so the whole dotted text is checked.
      if (!ValidIPv4(s)) return false;
      s = {};
      bytes += 4;
      break;
    }
    bytes += 2;
    s.remove_prefix(digits);
    if (s.empty()) break;
    if (s[0] != ':' || s.size() == 1) return false;
    s.remove_prefix(1);
    if (s[0] == ':') {
      if (ellipsis >= 0) return false;
      ellipsis = bytes;
      s.remove_prefix(1);
      if (s.empty()) break;
    }
  }
  if (!s.empty()) return false;
  // "::" must stand for at least one group: "1::8" fills 4 bytes and needs it, whereas eight
  // written groups fill 16 and must not have it.
  if (bytes < 16) return ellipsis >= 0;
  return ellipsis < 0;
}

// What may stand in brackets: an IPv6 address. IPv4, bare or as the first
// dotted form, is refused.
bool ValidIPLiteral(std::string_view s) {
  const size_t special = s.find_first_of(".:%");
  return special != std::string_view::npos && s[special] == ':' && ValidIPv6(s);
}

Result<std::string> ParseBracketHost(std::string_view host) {
  const size_t close = host.rfind(']');
  if (close == std::string_view::npos) return Fail("missing ']' in host");
  const std::string_view colon_port = host.substr(close + 1);
  if (!ValidOptionalPort(colon_port)) {
    return Fail("invalid port " + Quote(colon_port) + " after host");
  }
  const std::string_view literal = host.substr(1, close - 1);
  // The zone is found in the raw text because its escapes follow looser rules than those of the
  // address.
  const size_t zone = literal.find("%25");
  Result<std::string> address = Unescape(literal.substr(0, zone), Part::kHost);
  if (!address) return address;
  if (zone != std::string_view::npos) {
    // The "%25" goes along and decodes to the "%" that ValidIPv6 looks for: "fe80::1%25en0"
    // becomes "fe80::1%en0".
    Result<std::string> zone_part = Unescape(literal.substr(zone), Part::kZone);
    if (!zone_part) return zone_part;
    *address += *zone_part;
  }
  if (!ValidIPLiteral(*address)) return Fail("invalid IP-literal " + Quote(*address));
  return "[" + *address + "]" + std::string(colon_port);
}

// host[:port] of an authority, decoded.
Result<std::string> ParseHost(std::string_view scheme, std::string_view host) {
  const size_t open = host.rfind('[');
  if (open == 0) return ParseBracketHost(host);
  if (open != std::string_view::npos) return Fail("invalid IP-literal");
  size_t colon = host.find(':');
  if (colon != std::string_view::npos) {
    // Web URLs take one colon only; other schemes have carried host lists.
    if (scheme != "http" && scheme != "https") colon = host.rfind(':');
    // For "a:b:80" a web scheme tests ":b:80" and fails, while ftp tests ":80" and passes.
    const std::string_view colon_port = host.substr(colon);
    if (!ValidOptionalPort(colon_port)) {
      return Fail("invalid port " + Quote(colon_port) + " after host");
    }
  }
  // The port stays in the text; SplitHostPort takes it off later.
  return Unescape(host, Part::kHost);
}

bool ValidUserinfo(std::string_view s) {
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (IsAlnum(c)) continue;
    // "%" is let through here and its digits are checked by Unescape later; "@" can occur because
    // the authority is split at the last one.
    if (std::string_view("-._:~!$&'()*+,;=%@").find(ch) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

Result<std::string> ParseAuthority(std::string_view scheme, std::string_view authority) {
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return ParseHost(scheme, authority);
  Result<std::string> host = ParseHost(scheme, authority.substr(at + 1));
  if (!host) return host;
  const std::string_view userinfo = authority.substr(0, at);
  if (!ValidUserinfo(userinfo)) return Fail("invalid userinfo");
  // Name and password are checked apart, as they would be decoded apart.
  const size_t colon = userinfo.find(':');
  if (Result<std::string> name = Unescape(userinfo.substr(0, colon), Part::kUserinfo); !name) {
    return std::unexpected(name.error());
  }
  if (colon != std::string_view::npos) {
    if (Result<std::string> pass = Unescape(userinfo.substr(colon + 1), Part::kUserinfo); !pass) {
      return std::unexpected(pass.error());
    }
  }
  return host;
}

// Splits "scheme:rest"; without a valid scheme the whole text is the rest.
Result<std::pair<std::string, std::string_view>> SplitScheme(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      // A scheme cannot start with a digit, "+", "-" or ".", so "1a:x" is returned whole as the
      // rest.
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return Fail("missing protocol scheme");
      // Lower case lets ParseHost match "HTTPS" against its lower-case names. The rest is a view
      // into s, which must outlive it.
      return std::pair{text::ToLower(s.substr(0, i)), s.substr(i + 1)};
    }
    break;
  }
  return std::pair{std::string(), s};
}

bool HasControlByte(std::string_view s) {
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

void SplitHostPort(URL& url) {
  std::string_view host = url.host_port;
  const size_t colon = host.rfind(':');
  // In "[::1]" the last colon is inside the brackets; ":1]" is no port, so nothing is cut and only
  // the brackets come off.
  if (colon != std::string_view::npos && ValidOptionalPort(host.substr(colon))) {
    url.port = std::string(host.substr(colon + 1));
    host = host.substr(0, colon);
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  url.host = std::string(host);
}

// Everything before the fragment.
Result<URL> ParseReference(std::string_view s) {
  URL url;
  if (HasControlByte(s)) return Fail("invalid control character in URL");
  if (s == "*") {
    url.path = "*";
    return url;
  }
  auto split = SplitScheme(s);
  if (!split) return std::unexpected(split.error());
  url.scheme = std::move(split->first);
  std::string_view rest = split->second;
  rest = rest.substr(0, rest.find('?'));

  if (!rest.starts_with('/')) {
    // With a scheme but no slash, as in "mailto:x", the URL is returned with host and path empty.
    if (!url.scheme.empty()) return url;  // opaque
    // Without a scheme, "1a:b" is refused but "a/b:c" passes, since only the text before the first
    // slash is searched.
    if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
      return Fail("first path segment in URL cannot contain colon");
    }
  }
  // With no scheme, "///x" is a plain path. After a scheme it is an empty authority followed by
  // the path "/x".
  if ((!url.scheme.empty() || !rest.starts_with("///")) && rest.starts_with("//")) {
    std::string_view authority = rest.substr(2);
    const size_t slash = authority.find('/');
    // rest must be set before authority is shortened, since both come from the same view.
    rest = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
    authority = authority.substr(0, slash);
    Result<std::string> host = ParseAuthority(url.scheme, authority);
    if (!host) return std::unexpected(host.error());
    url.host_port = std::move(*host);
    SplitHostPort(url);
  }
  // A decoded "%2F" is from here on a plain "/", so PathParts later splits there.
  Result<std::string> path = Unescape(rest, Part::kPath);
  if (!path) return std::unexpected(path.error());
  url.path = std::move(*path);
  return url;
}

}  // namespace

Result<URL> ParseURL(std::string_view raw_url) {
  const size_t hash = raw_url.find('#');
  const std::string_view reference = raw_url.substr(0, hash);
  Result<URL> url = ParseReference(reference);
  if (!url) return Wrap("parse " + Quote(reference) + ": ", url.error());
  if (hash != std::string_view::npos) {
    // The fragment is decoded only to find bad escapes, as in "#%zz"; the result is dropped.
    Result<std::string> fragment = Unescape(raw_url.substr(hash + 1), Part::kFragment);
    if (!fragment) return Wrap("parse " + Quote(raw_url) + ": ", fragment.error());
  }
  return url;
}

}  // namespace handle
