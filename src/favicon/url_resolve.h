#pragma once
// Reference resolution in the manner of RFC 3986 section 5: how a page's
// icon addresses ("/a.png", "../b.png", "//cdn.example/c.png", "?v=2")
// become absolute URLs.
//
// Before resolving, the reference is cleaned as browsers clean an href:
// leading and trailing blanks and control bytes are cut, tabs and line
// breaks inside are removed, a backslash counts as "/" (as in http URLs),
// and bytes that a URL may not hold as they are (blank, controls, bytes of
// 0x80 and above, and " < > ^ ` { | }) are percent-encoded, so the result
// can be sent as it is.

#include <optional>
#include <string>
#include <string_view>

namespace favicon {

// The absolute URL that ref names when read against base, or nullopt when
// base has no scheme. The scheme comes out lower case; the fragment is kept.
std::optional<std::string> ResolveReference(std::string_view base, std::string_view ref);

}  // namespace favicon
