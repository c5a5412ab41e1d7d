/*
 * Turns an item into JSON by adding members to an ordered object, so the order of the calls in
 * ToJson is the order of the output. The small Put helpers decide what an empty value does: text
 * is left out on request, lists are left out when empty, and times are written even when zero.
 */
#include "store/records.h"

namespace store {
namespace {

using nlohmann::ordered_json;

void PutText(ordered_json& j, const char* key, const std::string& value, bool omit_empty) {
  if (omit_empty && value.empty()) return;
  j[key] = value;
}

void PutTime(ordered_json& j, const char* key, const Time& t) { j[key] = FormatRFC3339Nano(t); }

void PutList(ordered_json& j, const char* key, const std::vector<std::string>& list) {
  if (list.empty()) return;
  j[key] = list;
}

}  // namespace

ordered_json ToJson(const Item& item) {
  ordered_json j = ordered_json::object();
  // The one text member written even when empty.
  PutText(j, "feed_url", item.FeedURL, false);
  PutText(j, "guid", item.GUID, true);
  PutText(j, "title", item.Title, true);
  PutText(j, "link", item.Link, true);
  PutText(j, "description", item.Description, true);
  PutText(j, "content", item.Content, true);
  PutText(j, "author", item.Author, true);
  PutTime(j, "pub_date", item.PubDate);
  PutTime(j, "discovered_at", item.DiscoveredAt);
  PutTime(j, "updated_at", item.UpdatedAt);
  // Inside a present enclosure nothing is left out: an empty type stays "" and an unknown length
  // stays 0.
  if (item.Enclosure) {
    ordered_json e = ordered_json::object();
    e["url"] = item.Enclosure->URL;
    e["type"] = item.Enclosure->Type;
    e["length"] = item.Enclosure->Length;
    j["enclosure"] = e;
  }
  PutList(j, "image_urls", item.ImageURLs);
  PutList(j, "tags", item.Tags);
  PutTime(j, "published_at", item.PublishedAt);
  PutText(j, "published_uri", item.PublishedUri, true);
  return j;
}

}  // namespace store
