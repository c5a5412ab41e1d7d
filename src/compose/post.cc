/*
 * Builds the JSON tree for a post and the request body around it. CreateRecordBody wraps
 * PostToJson, which calls FacetToJson for each facet and EmbedToJson for the card. ordered_json
 * keeps insertion order, so the order of the assignments is the order of the output.
 */
#include "compose/post.h"

#include "text/json_write.h"

namespace compose {
namespace {

using nlohmann::ordered_json;

ordered_json FacetToJson(const BskyFacet& facet) {
  ordered_json index;
  index["byteStart"] = facet.index.byte_start;
  index["byteEnd"] = facet.index.byte_end;
  // Made an array explicitly: a default ordered_json is null, which an empty feature list would
  // otherwise write instead of [].
  ordered_json features = ordered_json::array();
  for (const BskyFeature& feature : facet.features) {
    ordered_json f;
    f["$type"] = feature.type;
    if (!feature.tag.empty()) f["tag"] = feature.tag;
    features.push_back(std::move(f));
  }
  ordered_json out;
  out["index"] = std::move(index);
  out["features"] = std::move(features);
  return out;
}

ordered_json EmbedToJson(const BskyEmbed& embed) {
  const BskyExternal& card = embed.external;
  ordered_json external;
  external["uri"] = card.uri;
  external["title"] = card.title;
  external["description"] = card.description;
  // The optional decides, not its content: an empty BlobRef is still written.
  if (card.thumb) external["thumb"] = pds::BlobRefJson(*card.thumb);
  ordered_json out;
  out["$type"] = embed.type;
  out["external"] = std::move(external);
  return out;
}

}  // namespace

ordered_json PostToJson(const BskyPost& post) {
  ordered_json out;
  out["$type"] = post.type;
  out["text"] = post.text;
  out["createdAt"] = post.created_at;
  if (!post.facets.empty()) {
    ordered_json facets = ordered_json::array();
    for (const BskyFacet& facet : post.facets) facets.push_back(FacetToJson(facet));
    out["facets"] = std::move(facets);
  }
  if (post.embed) out["embed"] = EmbedToJson(*post.embed);
  return out;
}

std::string CreateRecordBody(std::string_view repo, const BskyPost& post, std::string_view rkey) {
  ordered_json body;
  body["collection"] = kPostCollection;
  body["record"] = PostToJson(post);
  body["repo"] = repo;
  body["rkey"] = rkey;
  // Strings with invalid UTF-8 stay as they are in the tree; WriteJson replaces the bad bytes.
  return text::WriteJson(body);
}

}  // namespace compose
