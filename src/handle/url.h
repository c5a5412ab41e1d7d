#pragma once
// A strict URL parser in the manner of RFC 3986, as common URL libraries
// apply it. It yields what handle derivation and icon lookup need: the host
// name, the port and the decoded path.
//
// Grammar, in order of parsing:
//   [scheme:][//[userinfo@]host[:port]][path][?query][#fragment]
//
// - The fragment is cut at the first "#", the query at the first "?" of
//   what remains. The query is not checked at all; the fragment only for
//   well-formed percent escapes.
// - Before the "#", any control byte (below 0x20, or 0x7f) fails.
// - A scheme is a letter followed by letters, digits, "+", "-" or "." and
//   ends at the first ":". A ":" as the very first character fails. Text
//   without a scheme is a relative reference, whose first path segment must
//   not contain ":".
// - With a scheme and no "/" after it ("mailto:x") the rest is opaque: host
//   and path stay empty.
// - An authority follows "//" (with a scheme, or without one unless the
//   text begins "///") and runs to the next "/". Userinfo is everything
//   before its last "@": only letters, digits, "-._:~!$&'()*+,;=%@", with
//   well-formed escapes.
// - The host is a registered name or a bracketed IPv6 literal:
//   - A name may hold letters, digits, "-._~!$&'()*+,;=<>\"]" and ":",
//     bytes of 0x80 and above, and escapes of such bytes (%80 to %FF) or of
//     "%" (%25); escapes of other ASCII bytes fail, as does any other byte
//     (a blank, "|", "\", "^", "`", "{", "}").
//   - "[" may only open the host. The literal up to the last "]" must be a
//     valid IPv6 address (dotted IPv4 tail allowed, groups of at most 4 hex
//     digits, IPv4 alone refused), optionally with a zone introduced by
//     %25.
//   - The port is ":" and zero or more digits; a name ending in ":" has an
//     empty port. For http and https a name may hold only that one ":";
//     for other schemes the port follows the last ":" and earlier colons
//     stay in the host.
// - The path must have well-formed escapes (% and two hex digits); it is
//   then decoded, "+" staying "+".
//
// Nothing is lower-cased except the scheme.

#include <string>
#include <string_view>

#include "common/error.h"

namespace handle {

struct URL {
  std::string scheme;     // lower case; empty for a relative reference
  std::string host_port;  // decoded authority host as written: "[::1]:80"
  std::string host;       // without port and IPv6 brackets: "::1"
  std::string port;       // digits only, possibly empty
  std::string path;       // decoded
};

// Errors read `parse "<url>": <reason>`.
Result<URL> ParseURL(std::string_view raw_url);

}  // namespace handle
