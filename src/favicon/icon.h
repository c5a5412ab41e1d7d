#pragma once
// One icon that a site declares, and the order in which icons are listed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "favicon/icon_hints.h"

namespace favicon {

struct Icon {
  std::string url;        // absolute, http or https
  std::string mime_type;  // "" when neither declared nor known by extension
  int width = 0;          // pixels; 0 when unknown
  int height = 0;

  bool Sized() const { return width > 0 && height > 0; }
  bool operator==(const Icon&) const = default;
};

// href read against base_url, when that gives an http or https URL with a
// host.
std::optional<std::string> ResolveHttpURL(std::string_view base_url, std::string_view href);

// The icon that href names on a page whose base URL is base_url: the URL
// made absolute, the type as declared or else by extension, the size as
// declared or else as written in the URL. Nothing when the URL is not an
// http or https URL with a host.
std::optional<Icon> MakeIcon(std::string_view base_url, std::string_view href,
                             std::string_view declared_type,
                             std::optional<IconSize> declared_size);

// Rank of a type in the listing order: "image/png", "image/jpeg", the SVG
// types, then "image/x-icon" and "image/vnd.microsoft.icon" as equals, then
// every other type.
int MimeRank(std::string_view mime_type);

// The listing order: width, largest first; then MimeRank; then URL in
// ascending byte order.
bool ListedBefore(const Icon& a, const Icon& b);

void SortIcons(std::vector<Icon>& icons);

}  // namespace favicon
