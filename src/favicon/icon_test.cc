/*
 * These tests pin down three things: the order SortIcons gives a list, the ranks MimeRank gives to
 * type names, and what MakeIcon builds from a reference with an optional declared type and size.
 * The order tests compare URLs only, through Urls, while the MakeIcon table compares whole icons
 * or expects a refusal. Ranks are compared with each other and not with fixed numbers.
 */
#include "favicon/icon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace favicon {
namespace {

std::vector<std::string> Urls(const std::vector<Icon>& icons) {
  std::vector<std::string> urls;
  for (const Icon& icon : icons) urls.push_back(icon.url);
  return urls;
}

// Width goes first, largest first, so the unsized icon with width 0 ends the list. At width 192
// the gif comes last although "a-192.gif" is the lowest URL, because type outranks URL. At width
// 32 the two ico spellings alternate over a, b and c, which holds only if they share a rank.
TEST(SortIconsTest, WidthThenTypeThenURL) {
  const std::vector<Icon> ordered = {
      {"https://e.com/z-512.png", "image/png", 512, 512},
      {"https://e.com/b-192.png", "image/png", 192, 192},
      {"https://e.com/c-192.jpg", "image/jpeg", 192, 192},
      {"https://e.com/d-192.svg", "image/svg", 192, 192},
      {"https://e.com/a-192.gif", "image/gif", 192, 192},  // other types trail
      {"https://e.com/a-32.ico", "image/vnd.microsoft.icon", 32, 32},
      {"https://e.com/b-32.ico", "image/x-icon", 32, 32},
      {"https://e.com/c-32.ico", "image/vnd.microsoft.icon", 32, 32},
      {"https://e.com/a-16.webp", "image/webp", 16, 16},
      {"https://e.com/b-16", "", 16, 16},
      {"https://e.com/c-16.gif", "image/gif", 16, 16},
      {"https://e.com/unsized.png", "image/png", 0, 0},
  };
  std::vector<Icon> icons = ordered;
  // The fixed seed repeats the same shuffles on each run. No two entries agree in width, rank and
  // URL at once, so one order is right for any shuffle.
  std::mt19937 rng(7);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(icons.begin(), icons.end(), rng);
    SortIcons(icons);
    EXPECT_EQ(Urls(icons), Urls(ordered));
  }
}

// If height counted, largest first, the result would be a, b, Z. 'Z' is 0x5a and 'a' is 0x61,
// hence Z first.
TEST(SortIconsTest, HeightAndCaseOfURLs) {
  // Height plays no part; URLs compare byte by byte, so upper case first.
  std::vector<Icon> icons = {
      {"https://e.com/b.png", "image/png", 64, 10},
      {"https://e.com/a.png", "image/png", 64, 999},
      {"https://e.com/Z.png", "image/png", 64, 1},
  };
  SortIcons(icons);
  EXPECT_EQ(Urls(icons), (std::vector<std::string>{"https://e.com/Z.png", "https://e.com/a.png",
                                                   "https://e.com/b.png"}));
}

// A lower rank sorts earlier.
TEST(MimeRankTest, SvgSpellingsRankAlike) {
  EXPECT_EQ(MimeRank("image/svg"), MimeRank("image/svg+xml"));
  EXPECT_LT(MimeRank("image/jpeg"), MimeRank("image/svg+xml"));
  EXPECT_LT(MimeRank("image/svg+xml"), MimeRank("image/x-icon"));
  EXPECT_EQ(MimeRank("image/x-icon"), MimeRank("image/vnd.microsoft.icon"));
  EXPECT_LT(MimeRank("image/x-icon"), MimeRank("image/gif"));
  EXPECT_EQ(MimeRank("image/gif"), MimeRank(""));
}

// A want of nullopt means that MakeIcon must refuse the reference.
struct MakeCase {
  std::string href;
  std::string type;
  std::optional<IconSize> size;
  std::optional<Icon> want;
};

TEST(MakeIconTest, DeclarationsThenURL) {
  const std::string base = "https://example.com/news/";
  const MakeCase cases[] = {
      {"icon.png", "", std::nullopt, Icon{"https://example.com/news/icon.png", "image/png", 0, 0}},
      // A declared type beats the extension, a declared size the URL's.
      {"/i-16x16.png", "Image/X-Icon", IconSize{48, 48},
       Icon{"https://example.com/i-16x16.png", "image/x-icon", 48, 48}},
      {"/i-16x16.png", "", std::nullopt, Icon{"https://example.com/i-16x16.png", "image/png", 16, 16}},
      {"//cdn.example.net/logo", "", std::nullopt, Icon{"https://cdn.example.net/logo", "", 0, 0}},
      {"http://other.example/a.jpg", "", std::nullopt,
       Icon{"http://other.example/a.jpg", "image/jpeg", 0, 0}},
      // Only http and https URLs with a host.
      {"data:image/png;base64,iVBORw0KGgo=", "image/png", std::nullopt, std::nullopt},
      {"javascript:alert(1)", "", std::nullopt, std::nullopt},
      {"ftp://example.com/a.png", "", std::nullopt, std::nullopt},
      {"mailto:a@example.com", "", std::nullopt, std::nullopt},
      {"http:///a.png", "", std::nullopt, std::nullopt},
      {"https://exa%zzmple.com/a.png", "", std::nullopt, std::nullopt},
  };
  for (const MakeCase& c : cases) {
    // The href is printed on failure to tell the rows apart.
    EXPECT_EQ(MakeIcon(base, c.href, c.type, c.size), c.want) << c.href;
  }
}

}  // namespace
}  // namespace favicon
