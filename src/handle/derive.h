#pragma once
// Account handles derived from feed URLs. Handles derived once name existing
// accounts, so the rule must give the same bytes for the same URL forever.

#include <string>
#include <string_view>

namespace handle {

// The handle for feed_url: one label naming the site (and the section its
// path names, when there is one), at most 18 bytes, then "." and
// handle_domain. A URL without "://" is read as https. Returns empty text
// only when the URL does not parse; the label itself may be empty.
std::string DeriveHandleFromFeed(std::string_view feed_url, std::string_view handle_domain);

// One path segment reduced to [a-z0-9-]: extension and one feed affix
// removed, "_" and blanks turned into "-", runs of "-" collapsed, no "-" at
// either end. May be empty.
std::string cleanHandleSegment(std::string_view segment);

}  // namespace handle
