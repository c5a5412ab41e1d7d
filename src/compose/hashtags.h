#pragma once
// Item tags as the text of a post: a line of camel-case hashtags with one
// tag facet per hashtag. Facet offsets count UTF-8 bytes of the post text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace compose {

struct BskyByteSlice {
  int64_t byte_start = 0;  // first byte of the span
  int64_t byte_end = 0;    // just past its last byte
};

struct BskyFeature {
  std::string type = "app.bsky.richtext.facet#tag";
  std::string tag;  // the hashtag word without "#"
};

struct BskyFacet {
  BskyByteSlice index;
  std::vector<BskyFeature> features;  // exactly one here
};

struct TagLine {
  std::string text;
  std::vector<BskyFacet> facets;
};

// The PDS refuses longer tags and post texts.
constexpr size_t kMaxHashtags = 5;
constexpr size_t kMaxTagGraphemes = 64;
constexpr size_t kMaxTagBytes = 640;
constexpr size_t kMaxTextGraphemes = 300;
constexpr size_t kMaxTextBytes = 3000;

// One tag as one hashtag word, or "" when it yields none: trimmed, one
// leading "#" dropped, split at runs of " ", "-" and "_"; the first word
// lower-cased, each later word with its first code point upper-cased and
// the rest lower-cased, all joined without separators.
std::string toCamelCaseTag(std::string_view tag);

// The hashtag line for tags and its facets, the line starting at byte
// text_offset of the post text. Words are de-duplicated case-insensitively
// (the first spelling wins); empty words and words over kMaxTagGraphemes or
// kMaxTagBytes are skipped; at most kMaxHashtags are used, and the line stops
// before a hashtag that would take it over kMaxTextGraphemes or kMaxTextBytes.
// Hashtags are separated by one space, which belongs to no facet.
TagLine formatTagsForPost(const std::vector<std::string>& tags, int64_t text_offset);

}  // namespace compose
