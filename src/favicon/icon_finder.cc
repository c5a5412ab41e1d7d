/*
 * Fetches a page and gathers its icons in a fixed order: the page's own declarations, then the
 * manifest it links to, then the well-known paths. They all go into one vector in which a URL
 * appears once, so an earlier source wins unless a later one brings a missing size. Only a failed
 * page ends the search with an error; a manifest or well-known path that fails is passed over.
 */
#include "favicon/icon_finder.h"

#include <string>

#include "favicon/ascii.h"
#include "favicon/manifest_icons.h"
#include "favicon/page_icons.h"

namespace favicon {
namespace {

constexpr std::string_view kWellKnownPaths[] = {
    "/favicon.ico", "/apple-touch-icon.png", "/apple-touch-icon-precomposed.png"};

Result<net::Response> Get(const net::HttpClient& client, std::string_view url) {
  net::Request request;
  request.url = std::string(url);
  return client.Do(request);
}

// The charset parameter of a Content-Type value, or "".
std::string Charset(std::string_view content_type) {
  const std::string lower = AsciiLower(content_type);
  size_t pos = lower.find("charset=");
  if (pos == std::string::npos) return "";
  // pos comes from the lower-case copy but cuts the original, which relies on both having the same
  // length. The value keeps its case: charset="UTF-8"; x=1 gives UTF-8.
  std::string_view value = std::string_view(content_type).substr(pos + 8);
  value = value.substr(0, value.find(';'));
  while (!value.empty() && (value.front() == ' ' || value.front() == '"')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '"')) value.remove_suffix(1);
  return std::string(value);
}

// Adds icon unless its URL is listed; a listed URL without a size takes
// the size of a later find.
void Merge(std::vector<Icon>& icons, Icon icon) {
  for (Icon& listed : icons) {
    if (listed.url != icon.url) continue;
    // The whole icon is replaced, so its type comes from the later find as well.
    if (!listed.Sized() && icon.Sized()) listed = std::move(icon);
    return;
  }
  icons.push_back(std::move(icon));
}

bool Listed(const std::vector<Icon>& icons, std::string_view url) {
  for (const Icon& icon : icons) {
    if (icon.url == url) return true;
  }
  return false;
}

void AddManifestIcons(const net::HttpClient& client, const std::string& manifest_url,
                      std::vector<Icon>& icons) {
  Result<net::Response> answer = Get(client, manifest_url);
  if (!answer || answer->status != 200) return;
  // Relative sources are read against the address the manifest finally came from, not the one the
  // page linked to.
  for (Icon& icon : ManifestIcons(answer->body, answer->final_url)) Merge(icons, std::move(icon));
}

void AddWellKnownIcons(const net::HttpClient& client, std::string_view page_url,
                       bool drop_unsized, std::vector<Icon>& icons) {
  for (std::string_view path : kWellKnownPaths) {
    std::optional<Icon> icon = MakeIcon(page_url, path, "", std::nullopt);
    // Checked before the request, so an icon the page or manifest already named is not fetched
    // again.
    if (!icon || Listed(icons, icon->url)) continue;
    if (drop_unsized && !icon->Sized()) continue;
    Result<net::Response> answer = Get(client, icon->url);
    if (!answer || answer->status != 200 || answer->body.empty()) continue;
    // Merge is not needed here: Listed has already ruled out a duplicate.
    icons.push_back(std::move(*icon));
  }
}

}  // namespace

Result<std::vector<Icon>> FindIcons(const net::HttpClient& client, std::string_view page_url,
                                    bool drop_unsized) {
  Result<net::Response> page = Get(client, page_url);
  if (!page) return std::unexpected(page.error());
  if (page->status >= 300) return Fail("HTTP " + std::to_string(page->status));

  PageDeclarations declared =
      ScanPage(page->body, page->final_url, Charset(page->HeaderValue("Content-Type")));
  std::vector<Icon> icons;
  for (Icon& icon : declared.icons) Merge(icons, std::move(icon));
  if (!declared.manifest_url.empty()) AddManifestIcons(client, declared.manifest_url, icons);
  // The final URL makes these the paths of the site that a redirect led to.
  AddWellKnownIcons(client, page->final_url, drop_unsized, icons);

  // Dropped only after all sources are merged, because an icon the page declares without a size
  // may get one from the manifest.
  if (drop_unsized) std::erase_if(icons, [](const Icon& icon) { return !icon.Sized(); });
  SortIcons(icons);
  return icons;
}

}  // namespace favicon
