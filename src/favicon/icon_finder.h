#pragma once
// The favicon finder: every icon a site offers for one of its pages.
//
// It reads the page and gathers, as absolute http or https URLs:
// - the icons the page's markup declares (see page_icons.h);
// - the icons of the web app manifest the page links to (manifest_icons.h),
//   when that answers 200;
// - the well-known paths /favicon.ico, /apple-touch-icon.png and
//   /apple-touch-icon-precomposed.png at the root of the page's site, each
//   when a GET of it answers 200 with a body. Their size is never known, so
//   with drop_unsized they are not even asked for.
// A URL found twice is listed once, with the first size known for it. Type
// and size come from the declaration, else from the URL (icon_hints.h).

#include <string_view>
#include <vector>

#include "common/error.h"
#include "favicon/icon.h"
#include "net/http_client.h"

namespace favicon {

// Icons in the order of SortIcons. All requests go through client. Fails
// when the page cannot be read or answers with a status of 300 or more
// (after redirects): "HTTP 403". drop_unsized leaves out every icon whose
// width or height is unknown.
Result<std::vector<Icon>> FindIcons(const net::HttpClient& client, std::string_view page_url,
                                    bool drop_unsized);

}  // namespace favicon
