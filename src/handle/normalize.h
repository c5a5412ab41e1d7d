#pragma once
// The form under which feed URLs are stored and looked up.

#include <string>
#include <string_view>

namespace handle {

// raw_url without a leading "https://" or "http://" and then without a
// leading "www.". The tests are case-sensitive; nothing else is touched.
std::string NormalizeURL(std::string_view raw_url);

}  // namespace handle
