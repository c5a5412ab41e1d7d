/*
 * Walks the parsed page once in document order, gathering raw texts from link, meta and base
 * elements, and makes icons of them only afterwards. The two steps are apart because a base
 * element may follow links that it governs. Collect hands elements to ReadLink and ReadMeta, which
 * fill one shared Found. ScanPage then settles the base and passes each icon address through
 * MakeIcon, and Add drops the refused ones.
 */
#include "favicon/page_icons.h"

#include <optional>

#include "favicon/ascii.h"
#include "favicon/html_doc.h"
#include "favicon/url_resolve.h"

namespace favicon {
namespace {

std::string Trim(std::string_view s) { return std::string(TrimBlanks(s)); }

bool IsNamed(xmlNode* element, const char* name) {
  return element->name != nullptr && xmlStrcasecmp(element->name, BAD_CAST name) == 0;
}

// Compares whole tokens, so "mask-icon" does not hold "icon" but "Shortcut Icon" does. The wanted
// token must be lower case, since only the page's token is lowered.
bool HasRelToken(std::string_view rel, std::string_view wanted) {
  size_t pos = 0;
  while (pos < rel.size()) {
    while (pos < rel.size() && IsBlank(rel[pos])) ++pos;
    size_t end = pos;
    while (end < rel.size() && !IsBlank(rel[end])) ++end;
    if (end > pos && AsciiLower(rel.substr(pos, end - pos)) == wanted) return true;
    pos = end;
  }
  return false;
}

bool IsIconRel(std::string_view rel) {
  return HasRelToken(rel, "icon") || HasRelToken(rel, "apple-touch-icon") ||
         HasRelToken(rel, "apple-touch-icon-precomposed");
}

// An OpenGraph image while its structured properties are being read.
struct OgImage {
  // An og:image and its secure_url values share one record, and so one type and size.
  std::vector<std::string> urls;
  std::string type;
  std::optional<int> width;
  std::optional<int> height;
};

struct Found {
  struct Link {
    std::string href, type, sizes;
  };
  std::string base_href;
  bool has_base = false;
  std::string manifest_href;
  bool has_manifest = false;
  std::vector<Link> links;
  std::vector<OgImage> og_images;
  std::vector<std::string> twitter_images;
};

// An element with both an icon rel and "manifest" counts as an icon only. Later manifests are
// ignored.
void ReadLink(xmlNode* element, Found& found) {
  const std::string rel = AttributeValue(element, "rel");
  const std::string href = Trim(AttributeValue(element, "href"));
  if (href.empty()) return;
  if (IsIconRel(rel)) {
    found.links.push_back({href, AttributeValue(element, "type"), AttributeValue(element, "sizes")});
  } else if (HasRelToken(rel, "manifest") && !found.has_manifest) {
    found.manifest_href = href;
    found.has_manifest = true;
  }
}

void ReadMeta(xmlNode* element, Found& found) {
  std::string key = AsciiLower(Trim(AttributeValue(element, "property")));
  // The name attribute is read only when property is missing or blank.
  if (key.empty()) key = AsciiLower(Trim(AttributeValue(element, "name")));
  const std::string content = Trim(AttributeValue(element, "content"));
  if (key.empty() || content.empty()) return;
  if (key == "og:image" || key == "og:image:url") {
    // Each image opens a new record, so the properties after it attach to it and not to an earlier
    // image.
    found.og_images.push_back(OgImage{{content}, "", std::nullopt, std::nullopt});
    return;
  }
  if (key == "twitter:image" || key == "twitter:image:src") {
    found.twitter_images.push_back(content);
    return;
  }
  if (!key.starts_with("og:image:")) return;
  // A type, width or height ahead of the first image has nothing to describe and is dropped.
  if (found.og_images.empty()) {
    // A secure_url with no og:image before it stands for an image itself.
    if (key != "og:image:secure_url") return;
    found.og_images.emplace_back();
  }
  // The block above ensures that the list is not empty here. A repeated type replaces the former
  // one, while a repeated secure_url adds an address.
  OgImage& image = found.og_images.back();
  if (key == "og:image:secure_url") image.urls.push_back(content);
  if (key == "og:image:type") image.type = content;
  if (key == "og:image:width") image.width = ParseDimension(content);
  if (key == "og:image:height") image.height = ParseDimension(content);
}

Found Collect(xmlDoc* doc) {
  Found found;
  // The cast works because libxml2's documents and nodes begin with the same fields.
  for (xmlNode* n = NextElement(reinterpret_cast<xmlNode*>(doc)); n != nullptr; n = NextElement(n)) {
    if (IsNamed(n, "link")) {
      ReadLink(n, found);
    } else if (IsNamed(n, "meta")) {
      ReadMeta(n, found);
    } else if (IsNamed(n, "base") && !found.has_base) {
      std::string href = Trim(AttributeValue(n, "href"));
      // A base with a blank href does not count, so a later one can still set the base.
      if (!href.empty()) {
        found.base_href = std::move(href);
        found.has_base = true;
      }
    }
  }
  return found;
}

void Add(std::vector<Icon>& icons, std::optional<Icon> icon) {
  if (icon) icons.push_back(std::move(*icon));
}

}  // namespace

PageDeclarations ScanPage(std::string_view markup, std::string_view page_url,
                          std::string_view charset) {
  PageDeclarations out;
  HtmlDoc doc = ParseHtml(markup, charset);
  if (!doc) return out;
  const Found found = Collect(doc.get());

  std::string base(page_url);
  if (found.has_base) {
    if (std::optional<std::string> b = ResolveReference(page_url, found.base_href)) base = *b;
  }
  for (const Found::Link& link : found.links) {
    Add(out.icons, MakeIcon(base, link.href, link.type, ParseSizes(link.sizes)));
  }
  for (const OgImage& image : found.og_images) {
    std::optional<IconSize> size;
    // One dimension alone is not a size.
    if (image.width && image.height) size = IconSize{*image.width, *image.height};
    for (const std::string& url : image.urls) Add(out.icons, MakeIcon(base, url, image.type, size));
  }
  for (const std::string& url : found.twitter_images) {
    Add(out.icons, MakeIcon(base, url, "", std::nullopt));
  }
  if (found.has_manifest) {
    // A manifest address that does not resolve looks the same to the caller as no manifest.
    out.manifest_url = ResolveHttpURL(base, found.manifest_href).value_or("");
  }
  return out;
}

}  // namespace favicon
