/*
 * Checks tag normalisation, facet spans and the size limits through the two public functions.
 * Spans flattens the facets of a TagLine into plain values that gtest can compare and print. Heavy
 * and HeavyWord build words whose byte and grapheme counts vary independently, so one limit can be
 * reached while the other is still kept.
 */
#include "compose/hashtags.h"

#include <gtest/gtest.h>

#include "compose/graphemes.h"

namespace compose {
namespace {

using Tags = std::vector<std::string>;

TEST(ToCamelCaseTagTest, Cases) {
  struct Case {
    std::string in;
    std::string want;
  };
  // A tab inside a tag is no separator, and only one leading # goes, so ##x keeps the second. In
  // the élan row Capitalize must raise a whole two-byte letter. Literals are split where the next
  // letter, such as c or b, is a hex digit that the escape would swallow.
  const Case cases[] = {
      {"Climate Change", "climateChange"},
      {"climate-change", "climateChange"},
      {"#AI", "ai"},
      {"", ""},
      {"   ", ""},
      {"new_york city", "newYorkCity"},
      {"\xC3\x89" "conomie", "\xC3\xA9" "conomie"},
      {"#", ""},
      {"-_", ""},
      {"# - _", ""},
      {"  #Climate  Change  ", "climateChange"},
      {"FOO", "foo"},
      {"apple iPhone", "appleIphone"},
      {"x--y__z", "xYZ"},
      {"##x", "#x"},
      {"a\tb", "a\tb"},
      {"\xC2\xA0tag\xE3\x80\x80", "tag"},
      {"\xC3\xBC" "ber \xC3\xA9lan", "\xC3\xBC" "ber\xC3\x89lan"},
      {"one 2two", "one2two"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toCamelCaseTag(c.in), c.want) << "input: " << c.in;
  }
}

struct Span {
  int64_t start;
  int64_t end;
  std::string tag;
  // Lets gtest compare whole vectors of spans, member by member.
  friend bool operator==(const Span&, const Span&) = default;
};

// The feature count and type of each facet are checked here, so Span can leave them out.
std::vector<Span> Spans(const TagLine& line) {
  std::vector<Span> out;
  for (const BskyFacet& f : line.facets) {
    EXPECT_EQ(f.features.size(), 1u);
    EXPECT_EQ(f.features[0].type, "app.bsky.richtext.facet#tag");
    out.push_back({f.index.byte_start, f.index.byte_end, f.features[0].tag});
  }
  return out;
}

std::ostream& operator<<(std::ostream& os, const Span& s) {
  return os << s.start << ".." << s.end << " " << s.tag;
}

TEST(FormatTagsForPostTest, WorkedExample) {
  TagLine line = formatTagsForPost({"Climate Change", "climate-change", "#AI", "", "new_york city",
                                    "\xC3\x89" "conomie", "sports", "tech"},
                                   0);
  // The second spelling of climate change and the empty tag drop out, so sports is the fifth word
  // and tech is cut. The é takes two bytes, which makes #économie span ten bytes, 32 to 42.
  EXPECT_EQ(line.text, "#climateChange #ai #newYorkCity #\xC3\xA9" "conomie #sports");
  EXPECT_EQ(line.text.size(), 50u);
  std::vector<Span> want = {{0, 14, "climateChange"},
                            {15, 18, "ai"},
                            {19, 31, "newYorkCity"},
                            {32, 42, "\xC3\xA9" "conomie"},
                            {43, 50, "sports"}};
  EXPECT_EQ(Spans(line), want);
}

TEST(FormatTagsForPostTest, Cases) {
  struct Case {
    const char* name;
    Tags tags;
    int64_t offset;
    std::string want_text;
    std::vector<Span> want;
  };
  // ClimateChange holds no separator and becomes climatechange, so as the first spelling it wins
  // over climateChange.
  const Case cases[] = {
      {"no tags", {}, 0, "", {}},
      {"only empty words", {"", "#", " - _ ", "   "}, 0, "", {}},
      {"spellings of one tag", {"Climate Change", "climate_change", "ClimateChange"}, 0,
       "#climateChange", {{0, 14, "climateChange"}}},
      {"first spelling decides", {"ClimateChange", "climate change"}, 0, "#climatechange",
       {{0, 14, "climatechange"}}},
      {"seven distinct tags", {"a", "b", "c", "d", "e", "f", "g"}, 0, "#a #b #c #d #e",
       {{0, 2, "a"}, {3, 5, "b"}, {6, 8, "c"}, {9, 11, "d"}, {12, 14, "e"}}},
      {"duplicates do not use up the five", {"a", "A", "#a", "b", "c", "d", "e", "f"}, 0,
       "#a #b #c #d #e",
       {{0, 2, "a"}, {3, 5, "b"}, {6, 8, "c"}, {9, 11, "d"}, {12, 14, "e"}}},
      {"offset shifts every span", {"a", "bc"}, 10, "#a #bc", {{10, 12, "a"}, {13, 16, "bc"}}},
  };
  for (const Case& c : cases) {
    TagLine line = formatTagsForPost(c.tags, c.offset);
    EXPECT_EQ(line.text, c.want_text) << c.name;
    EXPECT_EQ(Spans(line), c.want) << c.name;
  }
}

// A single grapheme of the given byte length: an ASCII letter followed by
// combining marks (U+20DD is three bytes, U+0301 two).
std::string Heavy(char base, size_t bytes) {
  // Three-byte marks are added until 0, 2 or 4 bytes are left, and two-byte marks fill the rest.
  // For 432, the letter and 143 long marks make 430 bytes and one short mark ends it. bytes must
  // be 1 or at least 3.
  std::string s(1, base);
  while (bytes - s.size() >= 3 && bytes - s.size() != 4) s += "\xE2\x83\x9D";
  while (s.size() < bytes) s += "\xCC\x81";
  return s;
}

// A word of n graphemes of ten bytes each.
std::string HeavyWord(char base, size_t graphemes) {
  std::string s;
  for (size_t i = 0; i < graphemes; ++i) s += Heavy(base, 10);
  return s;
}

TEST(FormatTagsForPostTest, HelpersBuildWhatTheLimitCasesNeed) {
  for (size_t bytes : {10, 431, 432, 640, 641}) {
    std::string g = Heavy('a', bytes);
    EXPECT_EQ(g.size(), bytes);
    EXPECT_EQ(CountGraphemes(g), 1u);
  }
  EXPECT_EQ(HeavyWord('a', 64).size(), 640u);
  EXPECT_EQ(CountGraphemes(HeavyWord('a', 64)), 64u);
}

TEST(FormatTagsForPostTest, TagLimits) {
  const std::string s64(64, 's');
  const std::string s65(65, 's');
  struct Case {
    const char* name;
    Tags tags;
    std::string want_text;
    size_t want_facets;
  };
  // The 641-byte word of 64 graphemes is 63 times 10 bytes plus 11, so the byte limit alone
  // refuses it. An x after an over-long word shows that the word is skipped and does not end the
  // line.
  const Case cases[] = {
      {"64 graphemes is allowed", {s64}, "#" + s64, 1},
      {"65 graphemes is skipped", {s65, "x"}, "#x", 1},
      {"640 bytes in one grapheme is allowed", {Heavy('a', 640)}, "#" + Heavy('a', 640), 1},
      {"641 bytes is skipped", {Heavy('a', 641), "x"}, "#x", 1},
      {"64 graphemes in 640 bytes is allowed", {HeavyWord('a', 64)}, "#" + HeavyWord('a', 64), 1},
      {"64 graphemes in 641 bytes is skipped", {HeavyWord('a', 63) + Heavy('a', 11), "x"}, "#x", 1},
      {"only over-long tags", {s65, Heavy('a', 641)}, "", 0},
      {"skipped before the limit of five", {s65, "a", "b", "c", "d", "e"}, "#a #b #c #d #e", 5},
  };
  for (const Case& c : cases) {
    TagLine line = formatTagsForPost(c.tags, 0);
    EXPECT_EQ(line.text, c.want_text) << c.name;
    EXPECT_EQ(line.facets.size(), c.want_facets) << c.name;
  }
}

TEST(FormatTagsForPostTest, LineLimits) {
  auto word = [](char c, size_t n) { return std::string(n, c); };
  // Four words of 64 and one of 35 make 291 letters; five # and four spaces bring the line to 300.
  const Tags graphemes_300 = {word('a', 64), word('b', 64), word('c', 64), word('d', 64), word('e', 35)};
  const Tags graphemes_301 = {word('a', 64), word('b', 64), word('c', 64), word('d', 64), word('e', 36)};
  // The same sum in bytes: 4 * 640 + 431 + 9 = 3000, though the line has just 14 graphemes: five
  // #, five letters with their marks and four spaces.
  const Tags bytes_3000 = {Heavy('a', 640), Heavy('b', 640), Heavy('c', 640), Heavy('d', 640),
                           Heavy('e', 431)};
  const Tags bytes_3001 = {Heavy('a', 640), Heavy('b', 640), Heavy('c', 640), Heavy('d', 640),
                           Heavy('e', 432)};
  struct Case {
    const char* name;
    Tags tags;
    size_t want_hashtags;
    size_t want_bytes;
    size_t want_graphemes;
  };
  // Without the fifth hashtag and its space, 4 * 64 + 7 leaves 263 graphemes and 4 * 640 + 7
  // leaves 2567 bytes.
  const Case cases[] = {
      {"300 graphemes fit", graphemes_300, 5, 300, 300},
      {"301 graphemes stop before the fifth", graphemes_301, 4, 263, 263},
      {"3000 bytes fit", bytes_3000, 5, 3000, 14},
      {"3001 bytes stop before the fifth", bytes_3001, 4, 2567, 11},
  };
  for (const Case& c : cases) {
    TagLine line = formatTagsForPost(c.tags, 0);
    EXPECT_EQ(line.facets.size(), c.want_hashtags) << c.name;
    EXPECT_EQ(line.text.size(), c.want_bytes) << c.name;
    EXPECT_EQ(CountGraphemes(line.text), c.want_graphemes) << c.name;
    // With offset 0 and nothing after the last hashtag, its span must end at the size of the text.
    EXPECT_EQ(line.facets.back().index.byte_end, static_cast<int64_t>(c.want_bytes)) << c.name;
  }
}

}  // namespace
}  // namespace compose
