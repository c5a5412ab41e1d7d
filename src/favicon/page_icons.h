#pragma once
// The icons an HTML page declares in its markup:
// - link elements whose rel holds "icon", "apple-touch-icon" or
//   "apple-touch-icon-precomposed", with their type and sizes;
// - OpenGraph images (og:image, og:image:url, og:image:secure_url), each
//   with the og:image:type, og:image:width and og:image:height that follow
//   it;
// - Twitter images (twitter:image, twitter:image:src).
// Meta tags are read from their property or name attribute. Addresses are
// read against the page's first <base href>, if any, else the page URL.
// The web app manifest is named, not read.

#include <string>
#include <string_view>
#include <vector>

#include "favicon/icon.h"

namespace favicon {

struct PageDeclarations {
  // Links, then OpenGraph, then Twitter images, each in document order;
  // unusable URLs left out.
  std::vector<Icon> icons;
  std::string manifest_url;  // absolute URL of the first rel="manifest", or ""
};

// page_url is the URL the page was read from, after redirects; charset as
// for ParseHtml. Markup of any quality is accepted.
PageDeclarations ScanPage(std::string_view markup, std::string_view page_url,
                          std::string_view charset);

}  // namespace favicon
