#pragma once
// The icons a web app manifest lists: each member of its "icons" array with
// a "src" text, and its "sizes" and "type" texts when given. Sources are
// read against the manifest's own URL.

#include <string_view>
#include <vector>

#include "favicon/icon.h"

namespace favicon {

// manifest_url is the URL the manifest was read from, after redirects. A
// text that is not JSON, or not shaped as a manifest, lists nothing.
std::vector<Icon> ManifestIcons(std::string_view json_text, std::string_view manifest_url);

}  // namespace favicon
