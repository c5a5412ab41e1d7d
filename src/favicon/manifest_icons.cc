/*
 * Parses manifest text and passes each usable entry to MakeIcon, keeping the entries' order and
 * skipping bad ones singly.
 */
#include "favicon/manifest_icons.h"

#include <nlohmann/json.hpp>

namespace favicon {
namespace {

// A member of the wrong kind counts as absent, so "sizes": 64 loses the size but not the icon.
std::string TextMember(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

}  // namespace

std::vector<Icon> ManifestIcons(std::string_view json_text, std::string_view manifest_url) {
  std::vector<Icon> icons;
  // With false here, bad JSON gives a discarded value instead of an exception.
  const nlohmann::json manifest = nlohmann::json::parse(json_text, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) return icons;
  auto list = manifest.find("icons");
  if (list == manifest.end() || !list->is_array()) return icons;
  for (const nlohmann::json& entry : *list) {
    if (!entry.is_object()) continue;
    const std::string src = TextMember(entry, "src");
    if (src.empty()) continue;
    std::optional<Icon> icon =
        MakeIcon(manifest_url, src, TextMember(entry, "type"), ParseSizes(TextMember(entry, "sizes")));
    if (icon) icons.push_back(std::move(*icon));
  }
  return icons;
}

}  // namespace favicon
