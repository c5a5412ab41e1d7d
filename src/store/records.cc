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

ordered_json ToJson(const Feed& feed) {
  ordered_json j = ordered_json::object();
  PutText(j, "url", feed.URL, false);
  PutText(j, "type", feed.Type, false);
  PutText(j, "category", feed.Category, false);
  PutText(j, "title", feed.Title, true);
  PutText(j, "description", feed.Description, true);
  PutText(j, "language", feed.Language, true);
  PutText(j, "site_url", feed.SiteURL, true);
  PutTime(j, "discovered_at", feed.DiscoveredAt);
  PutTime(j, "last_checked_at", feed.LastCheckedAt);
  PutTime(j, "next_check_at", feed.NextCheckAt);
  PutTime(j, "last_build_date", feed.LastBuildDate);
  PutText(j, "etag", feed.ETag, true);
  PutText(j, "last_modified", feed.LastModified, true);
  PutText(j, "status", feed.Status, false);
  PutText(j, "last_error", feed.LastError, true);
  PutTime(j, "last_error_at", feed.LastErrorAt);
  PutText(j, "source_url", feed.SourceURL, true);
  PutText(j, "domain_host", feed.DomainHost, true);
  PutText(j, "domain_tld", feed.DomainTLD, true);
  if (feed.ItemCount != 0) j["item_count"] = feed.ItemCount;
  PutTime(j, "oldest_item_date", feed.OldestItemDate);
  PutTime(j, "newest_item_date", feed.NewestItemDate);
  j["no_update"] = feed.NoUpdate;
  PutText(j, "publish_status", feed.PublishStatus, false);
  PutText(j, "publish_account", feed.PublishAccount, true);
  return j;
}

}  // namespace store
