#pragma once
// One item as one post record: link choice, creation time, hashtag text and
// facets, link card and record key. Nothing here touches the network; the
// caller supplies the thumbnail.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/time.h"
#include "compose/post.h"
#include "pds/blob_ref.h"

namespace compose {

struct EnclosureFields {
  std::string url;
  std::string type;
};

// The fields of a stored item that a post is made from.
struct ItemFields {
  std::string guid;
  std::string link;
  std::string title;
  std::string description;  // raw HTML as stored
  Time pub_date;            // zero when unknown
  Time discovered_at;
  std::optional<EnclosureFields> enclosure;
  std::vector<std::string> image_urls;
  std::vector<std::string> tags;
};

// Fetches and uploads one image; nullopt on any failure (the card then goes
// without a thumbnail).
using ThumbnailFetcher = std::function<std::optional<pds::BlobRef>(const std::string& image_url)>;

struct ComposedPost {
  BskyPost record;
  std::string rkey;
};

constexpr std::string_view kHackerNewsItemMarker = "news.ycombinator.com/item";
constexpr size_t kMaxEnclosureURLBytes = 232;
constexpr size_t kCardDescriptionBytes = 300;

// The link the card carries, or "" when the post gets no card: the item's
// link; else the first address in the raw description holding
// kHackerNewsItemMarker; else an audio/ or video/ enclosure's URL of at most
// kMaxEnclosureURLBytes bytes.
std::string ChoosePrimaryURL(const ItemFields& item);

// The key a post of item is created under: its GUID, or its link without
// one, at its publication time, or its discovery time without one.
std::string RecordKey(const ItemFields& item);

// The post for item. createdAt is pub_date, or now when pub_date is zero;
// the record key uses pub_date, or discovered_at when pub_date is zero.
// thumbnail (may be empty) is called with the first image URL only, and only
// when the post has a card. Fails when the item has neither GUID nor link.
Result<ComposedPost> ComposePost(const ItemFields& item, const Time& now,
                                 const ThumbnailFetcher& thumbnail);

}  // namespace compose
