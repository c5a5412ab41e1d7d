/*
 * Raises the size segment of a matching thumbnail URL to 800; the 240 and 480 passes run in turn
 * on one copy, so both may apply.
 */
#include "images/upgrade_url.h"

namespace images {
namespace {

void ReplaceFirst(std::string& text, std::string_view from, std::string_view to) {
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

}  // namespace

std::string upgradeImageURL(std::string_view url) {
  std::string out(url);
  if (out.find(kBbcImageHost) == std::string::npos) return out;
  ReplaceFirst(out, "/standard/240/", "/standard/800/");
  ReplaceFirst(out, "/standard/480/", "/standard/800/");
  return out;
}

}  // namespace images
