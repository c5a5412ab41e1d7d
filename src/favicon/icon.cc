/*
 * Turns an href into an absolute http or https Icon and defines the order in which icons are
 * listed. MakeIcon resolves the URL first, because the fallback hints for type and size are read
 * from the resolved form, and an href that does not resolve gives no icon at all. ListedBefore
 * supplies the comparison that SortIcons applies.
 */
#include "favicon/icon.h"

#include <algorithm>

#include "favicon/url_resolve.h"
#include "handle/url.h"

namespace favicon {

std::optional<std::string> ResolveHttpURL(std::string_view base_url, std::string_view href) {
  std::optional<std::string> url = ResolveReference(base_url, href);
  if (!url) return std::nullopt;
  Result<handle::URL> parsed = handle::ParseURL(*url);
  // A reference can resolve well and still name something like a mailto: address, so the scheme is
  // checked on the result, not on href.
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https") ||
      parsed->host.empty()) {
    return std::nullopt;
  }
  return url;
}

std::optional<Icon> MakeIcon(std::string_view base_url, std::string_view href,
                             std::string_view declared_type,
                             std::optional<IconSize> declared_size) {
  std::optional<std::string> url = ResolveHttpURL(base_url, href);
  if (!url) return std::nullopt;
  Icon icon;
  icon.mime_type = NormalizeMime(declared_type);
  // A declaration that is blank or holds nothing before its ";" also normalizes to "", so it falls
  // back to the extension too.
  if (icon.mime_type.empty()) icon.mime_type = MimeFromURL(*url);
  std::optional<IconSize> size = declared_size ? declared_size : SizeFromURL(*url);
  if (size) {
    icon.width = size->width;
    icon.height = size->height;
  }
  // Moved last, since the hints above still read *url.
  icon.url = std::move(*url);
  return icon;
}

int MimeRank(std::string_view mime_type) {
  if (mime_type == "image/png") return 0;
  if (mime_type == "image/jpeg") return 1;
  // "image/svg" is what some pages declare; "image/svg+xml" is the
  // registered type, and what an .svg extension gives.
  if (mime_type == "image/svg" || mime_type == "image/svg+xml") return 2;
  if (mime_type == "image/x-icon" || mime_type == "image/vnd.microsoft.icon") return 3;
  return 4;
}

bool ListedBefore(const Icon& a, const Icon& b) {
  // An unknown width is 0, so such icons sink to the end of the list.
  if (a.width != b.width) return a.width > b.width;
  const int ra = MimeRank(a.mime_type), rb = MimeRank(b.mime_type);
  if (ra != rb) return ra < rb;
  return a.url < b.url;
}

void SortIcons(std::vector<Icon>& icons) { std::stable_sort(icons.begin(), icons.end(), ListedBefore); }

}  // namespace favicon
