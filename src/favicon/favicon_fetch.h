#pragma once
// A site's icon, as a feed account's avatar.
//
// FetchFaviconBytes prefers the site's own PNG or JPEG icons of at least 32
// pixels, then any other icon the site declares with a known size, and
// last asks a favicon service for a 128-pixel icon of the site's host.
// Nothing is kept between calls; calls may run concurrently.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/error.h"
#include "net/http_client.h"

namespace favicon {

struct IconBytes {
  std::string bytes;
  std::string mime_type;
};

// GETs icon_url with client. Fails with the client's error, or "HTTP 404"
// for any final status but 200 (404 there). The type is the answer's
// Content-Type as received; without one, "image/x-icon" when icon_url ends
// in ".ico" (case-sensitive), else "image/png". The bytes may be empty.
Result<IconBytes> fetchIconBytes(const net::HttpClient& client, std::string_view icon_url);

// Google's favicon service.
inline constexpr std::string_view kGoogleFaviconService = "https://www.google.com";

// Most of a site's own icons tried before the favicon service: a page may
// list thousands, and each try may take the whole time-out.
inline constexpr size_t kMaxSiteCandidates = 10;

struct FaviconOptions {
  // Scheme and host (and port) of the favicon service, without a slash.
  std::string favicon_service = std::string(kGoogleFaviconService);
  // Bound of every single request: the page, the manifest, each icon.
  std::chrono::milliseconds timeout{std::chrono::seconds(10)};
  // Longest answer body read; a longer one fails like a read error.
  size_t max_body_bytes = 10 << 20;
};

class FaviconFetcher {
 public:
  explicit FaviconFetcher(FaviconOptions options = {});

  // The icon of the site at site_url, which may lack its scheme (then
  // https is used). Fails with the URL parser's error when site_url does
  // not parse. Otherwise the site's icons are tried in turn (see above);
  // one counts only when it arrives with status 200, at least one byte, and
  // PNG or JPEG content. When none does, the favicon service's outcome is
  // returned as it is: its error, or its bytes (possibly none) and type.
  Result<IconBytes> FetchFaviconBytes(std::string_view site_url) const;

 private:
  FaviconOptions options_;
};

// FetchFaviconBytes of a FaviconFetcher with the default options.
Result<IconBytes> FetchFaviconBytes(std::string_view site_url);

// The address FetchFaviconBytes reads: site_url as it is when it begins
// with "http://" or "https://" (any case), else with "https://" in front.
std::string SiteAddress(std::string_view site_url);

// The favicon service's URL for a host (with any port):
// <service>/s2/favicons?domain=<host_port, percent-encoded>&sz=128
std::string FaviconServiceURL(std::string_view service, std::string_view host_port);

}  // namespace favicon
