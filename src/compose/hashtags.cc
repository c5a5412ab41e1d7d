/*
 * Turns raw tags into a line of hashtags and the byte spans that mark them. formatTagsForPost
 * first has CollectWords normalise, filter and de-duplicate the tags, then appends hashtag after
 * hashtag while the whole line stays within the text limits. Text and facets grow together, so a
 * running byte offset stays in step with the line.
 */
#include "compose/hashtags.h"

#include <set>

#include "compose/graphemes.h"
#include "text/case.h"
#include "text/space.h"
#include "text/utf8.h"

namespace compose {
namespace {

bool IsSeparator(char c) { return c == ' ' || c == '-' || c == '_'; }

std::vector<std::string_view> SplitWords(std::string_view s) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsSeparator(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !IsSeparator(s[i])) ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

// Needs a non-empty word, which SplitWords guarantees. Taking the whole first sequence hands a
// two-byte é to ToUpper in one piece.
std::string Capitalize(std::string_view word) {
  size_t first = text::ValidSequenceLength(word, 0);
  if (first == 0) first = 1;
  return text::ToUpper(word.substr(0, first)) + text::ToLower(word.substr(first));
}

bool FitsTagLimits(const std::string& word) {
  return word.size() <= kMaxTagBytes && CountGraphemes(word) <= kMaxTagGraphemes;
}

bool FitsTextLimits(const std::string& line) {
  return line.size() <= kMaxTextBytes && CountGraphemes(line) <= kMaxTextGraphemes;
}

// The usable hashtag words in input order, de-duplicated by lower-case form.
std::vector<std::string> CollectWords(const std::vector<std::string>& tags) {
  std::vector<std::string> words;
  std::set<std::string> taken;
  for (const std::string& tag : tags) {
    std::string word = toCamelCaseTag(tag);
    if (word.empty() || !FitsTagLimits(word)) continue;
    if (!taken.insert(text::ToLower(word)).second) continue;
    words.push_back(std::move(word));
  }
  return words;
}

}  // namespace

std::string toCamelCaseTag(std::string_view tag) {
  std::string_view s = text::TrimSpace(tag);
  if (s.starts_with('#')) s.remove_prefix(1);
  std::vector<std::string_view> words = SplitWords(s);
  if (words.empty()) return "";
  std::string out = text::ToLower(words[0]);
  for (size_t i = 1; i < words.size(); ++i) out += Capitalize(words[i]);
  return out;
}

TagLine formatTagsForPost(const std::vector<std::string>& tags, int64_t text_offset) {
  std::vector<std::string> words = CollectWords(tags);
  // Cutting after the filter means duplicates and over-long words take none of the five places.
  if (words.size() > kMaxHashtags) words.resize(kMaxHashtags);

  TagLine line;
  int64_t offset = text_offset;
  for (const std::string& word : words) {
    const std::string separator = line.text.empty() ? "" : " ";
    const std::string hashtag = "#" + word;
    // Tested before anything is appended, so a refused hashtag leaves no trailing space. Graphemes
    // are counted over the joined line because a word that begins with a combining mark merges
    // with its '#'.
    if (!FitsTextLimits(line.text + separator + hashtag)) break;
    line.text += separator;
    // With text_offset 10 and words a and bc, the spans are 10..12 and, past the space, 13..16.
    offset += static_cast<int64_t>(separator.size());
    BskyFacet facet;
    facet.index = {offset, offset + static_cast<int64_t>(hashtag.size())};
    facet.features.push_back(BskyFeature{.tag = word});
    offset = facet.index.byte_end;
    line.facets.push_back(std::move(facet));
    line.text += hashtag;
  }
  return line;
}

}  // namespace compose
