/*
 * Turns a stored item into a post record and its key. ComposePost refuses items without an
 * identity, then fills in time, hashtags and card; the chosen URL decides whether there is a card
 * and so whether a thumbnail is fetched. RecordKey stands apart so that callers can get the same
 * key without composing.
 */
#include "compose/compose_post.h"

#include "compose/hashtags.h"
#include "compose/links.h"
#include "compose/rkey.h"
#include "compose/text_cleanup.h"
#include "text/case.h"

namespace compose {
namespace {

bool IsPlayableEnclosure(const EnclosureFields& enclosure) {
  if (enclosure.url.empty() || enclosure.url.size() > kMaxEnclosureURLBytes) return false;
  // Types are compared in lower case, so "AUDIO/MPEG" passes; the slash in the prefix rules out a
  // bare "audio".
  std::string type = text::ToLower(enclosure.type);
  return type.starts_with("audio/") || type.starts_with("video/");
}

BskyEmbed MakeCard(const ItemFields& item, const std::string& url,
                   const ThumbnailFetcher& thumbnail) {
  BskyEmbed embed;
  embed.external.uri = EncodeBlanks(url);
  embed.external.title = item.title;
  // Markup is stripped before the cut, so tags do not use up the 300 bytes.
  embed.external.description = truncate(stripHTML(item.description), kCardDescriptionBytes);
  if (thumbnail && !item.image_urls.empty()) {
    embed.external.thumb = thumbnail(item.image_urls.front());
  }
  return embed;
}

}  // namespace

std::string ChoosePrimaryURL(const ItemFields& item) {
  if (!item.link.empty()) return item.link;
  for (const std::string& url : extractURLs(item.description)) {
    if (url.find(kHackerNewsItemMarker) != std::string::npos) return url;
  }
  if (item.enclosure && IsPlayableEnclosure(*item.enclosure)) return item.enclosure->url;
  return "";
}

Result<ComposedPost> ComposePost(const ItemFields& item, const Time& now,
                                 const ThumbnailFetcher& thumbnail) {
  // Checked first, so a refused item never causes a thumbnail fetch.
  if (item.guid.empty() && item.link.empty()) {
    return Fail("item has no GUID or link, cannot publish");
  }
  ComposedPost out;
  BskyPost& post = out.record;
  post.created_at = FormatRFC3339(item.pub_date.IsZero() ? now : item.pub_date);
  if (!item.tags.empty()) {
    TagLine line = formatTagsForPost(item.tags, 0);
    post.text = std::move(line.text);
    post.facets = std::move(line.facets);
  }
  std::string url = ChoosePrimaryURL(item);
  if (!url.empty()) post.embed = MakeCard(item, url, thumbnail);

  out.rkey = RecordKey(item);
  return out;
}

std::string RecordKey(const ItemFields& item) {
  const std::string& identity = item.guid.empty() ? item.link : item.guid;
  // Never falls back to the current time, unlike created_at, so composing an item again gives the
  // same key.
  const Time& key_time = item.pub_date.IsZero() ? item.discovered_at : item.pub_date;
  return GenerateRkey(identity, key_time);
}

}  // namespace compose
