#pragma once
// The records read from the feeds and items tables. Text fields are never
// absent: NULL reads as the empty text. Timestamps that this service never
// fills hold the zero time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/time.h"

namespace store {

struct Feed {
  std::string URL;
  std::string Type;
  std::string Category;
  std::string Title;
  std::string Description;
  std::string Language;
  std::string SiteURL;
  Time DiscoveredAt;
  Time LastCheckedAt;
  Time NextCheckAt;
  Time LastBuildDate;
  std::string ETag;
  std::string LastModified;
  std::string Status;
  std::string LastError;
  Time LastErrorAt;
  std::string SourceURL;
  std::string DomainHost;
  std::string DomainTLD;
  int64_t ItemCount = 0;
  Time OldestItemDate;
  Time NewestItemDate;
  int64_t NoUpdate = 0;
  std::string PublishStatus;
  std::string PublishAccount;
};

// An item's attached media file.
struct Enclosure {
  std::string URL;
  std::string Type;
  int64_t Length = 0;  // as the feed states it
};

struct Item {
  std::string FeedURL;
  std::string GUID;
  std::string Title;
  std::string Link;
  std::string Description;
  std::string Content;
  std::string Author;
  Time PubDate;
  Time DiscoveredAt;
  Time UpdatedAt;
  std::optional<store::Enclosure> Enclosure;
  std::vector<std::string> ImageURLs;
  std::vector<std::string> Tags;
  Time PublishedAt;
  std::string PublishedUri;
};

// The JSON form of an item (the unpublished-items listing): members in
// declared order; empty members marked so are left out, timestamps never are.
nlohmann::ordered_json ToJson(const Item& item);

// Nullable text conversions.
inline std::string StringValue(const std::optional<std::string>& s) { return s.value_or(""); }
inline std::optional<std::string> NullableString(const std::string& s) {
  if (s.empty()) return std::nullopt;
  return s;
}

}  // namespace store
