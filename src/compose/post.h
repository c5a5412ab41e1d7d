#pragma once
// The app.bsky.feed.post record with its link card, and the body of the
// createRecord call that stores it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "compose/hashtags.h"
#include "pds/blob_ref.h"

namespace compose {

constexpr std::string_view kPostCollection = "app.bsky.feed.post";

// The link card (app.bsky.embed.external#external).
struct BskyExternal {
  std::string uri;
  std::string title;
  std::string description;
  std::optional<pds::BlobRef> thumb;
};

struct BskyEmbed {
  std::string type = "app.bsky.embed.external";
  BskyExternal external;
};

struct BskyPost {
  std::string type = std::string(kPostCollection);
  std::string text;        // written also when empty
  std::string created_at;  // RFC 3339, whole seconds
  std::vector<BskyFacet> facets;
  std::optional<BskyEmbed> embed;
};

// Members in lexicon order; "facets" left out when empty, "embed" and
// "thumb" when absent, a feature's "tag" when empty.
nlohmann::ordered_json PostToJson(const BskyPost& post);

// {"collection","record","repo","rkey"} in that order, as the bytes to send.
// Invalid UTF-8 (a byte cut can leave some) is written as one U+FFFD per byte.
std::string CreateRecordBody(std::string_view repo, const BskyPost& post, std::string_view rkey);

}  // namespace compose
