/*
 * Gets an icon for a site in two stages: first the icons its page offers, in the order
 * Candidates() gives, then the favicon service. Failures in the first stage are not reported; they
 * just lead on to the next candidate or to the service. One HTTP client, set up with the options'
 * time-out and body limit, makes the requests of a call.
 */
#include "favicon/favicon_fetch.h"

#include <algorithm>
#include <vector>

#include "favicon/ascii.h"
#include "favicon/icon_finder.h"
#include "favicon/image_magic.h"
#include "handle/url.h"
#include "text/percent.h"

namespace favicon {
namespace {

// PNG and JPEG icons of 32 pixels and more first, smallest first, as they
// are the likeliest to be a small square logo; then the others, largest
// first. Icons narrower than 32 pixels only when nothing else is offered.
std::vector<std::string> Candidates(const std::vector<Icon>& icons) {
  // Counts on icons arriving largest first, which the reversal below turns round. PNGs of 512 and
  // 192 with an ICO of 32 come out as 192, 512, ICO.
  std::vector<std::string> front, back;
  for (const Icon& icon : icons) {
    if (icon.width >= 1 && icon.width <= 31) continue;
    if (icon.mime_type == "image/png" || icon.mime_type == "image/jpeg") {
      front.push_back(icon.url);
    } else {
      back.push_back(icon.url);
    }
  }
  std::reverse(front.begin(), front.end());
  front.insert(front.end(), back.begin(), back.end());
  // Reached when each icon is 1 to 31 wide; they keep the order given, without reversal. No icons
  // at all gives an empty list.
  if (front.empty()) {
    for (const Icon& icon : icons) front.push_back(icon.url);
  }
  return front;
}

}  // namespace

Result<IconBytes> fetchIconBytes(const net::HttpClient& client, std::string_view icon_url) {
  net::Request request;
  request.url = std::string(icon_url);
  Result<net::Response> answer = client.Do(request);
  if (!answer) return std::unexpected(answer.error());
  if (answer->status != 200) return Fail("HTTP " + std::to_string(answer->status));
  IconBytes icon;
  icon.mime_type = answer->HeaderValue("Content-Type");
  if (icon.mime_type.empty()) {
    // The whole URL is looked at, query included, so "/a.ico?v=1" counts as image/png.
    icon.mime_type = icon_url.ends_with(".ico") ? "image/x-icon" : "image/png";
  }
  icon.bytes = std::move(answer->body);
  return icon;
}

std::string SiteAddress(std::string_view site_url) {
  const std::string scheme = AsciiLower(site_url.substr(0, 8));
  if (scheme.starts_with("http://") || scheme.starts_with("https://")) return std::string(site_url);
  return "https://" + std::string(site_url);
}

std::string FaviconServiceURL(std::string_view service, std::string_view host_port) {
  return std::string(service) + "/s2/favicons?domain=" + text::PercentEncode(host_port) + "&sz=128";
}

FaviconFetcher::FaviconFetcher(FaviconOptions options) : options_(std::move(options)) {}

Result<IconBytes> FaviconFetcher::FetchFaviconBytes(std::string_view site_url) const {
  const std::string address = SiteAddress(site_url);
  Result<handle::URL> parsed = handle::ParseURL(address);
  // Parsing comes before any request, so a bad address costs no network traffic. The host is
  // needed again for the service at the end.
  if (!parsed) return std::unexpected(parsed.error());

  net::ClientOptions client_options;
  client_options.timeout = options_.timeout;
  client_options.max_body_bytes = options_.max_body_bytes;
  const net::HttpClient client(client_options);

  if (Result<std::vector<Icon>> icons = FindIcons(client, address, /*drop_unsized=*/true)) {
    std::vector<std::string> candidates = Candidates(*icons);
    // Cut after sorting, so the preferred candidates are the ones kept.
    if (candidates.size() > kMaxSiteCandidates) candidates.resize(kMaxSiteCandidates);
    for (const std::string& url : candidates) {
      Result<IconBytes> icon = fetchIconBytes(client, url);
      // The content decides, not the declared type: an ICO sent as image/png is passed over and
      // the next candidate tried.
      if (icon && IsPngOrJpeg(icon->bytes)) return icon;
    }
  }
  // The host is that of the address given, even if the page redirected elsewhere.
  return fetchIconBytes(client, FaviconServiceURL(options_.favicon_service, parsed->host_port));
}

Result<IconBytes> FetchFaviconBytes(std::string_view site_url) {
  return FaviconFetcher().FetchFaviconBytes(site_url);
}

}  // namespace favicon
