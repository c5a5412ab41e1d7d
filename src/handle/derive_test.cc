#include "handle/derive.h"

#include <gtest/gtest.h>

#include <string>

namespace handle {
namespace {

constexpr std::string_view kDomain = "feeds.test";

struct Case {
  std::string url;
  std::string label;  // the handle is label + "." + kDomain
};

void ExpectLabels(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(DeriveHandleFromFeed(c->url, kDomain), c->label + "." + std::string(kDomain))
        << c->url;
  }
}

TEST(DeriveHandleFromFeedTest, WorkedExamples) {
  const Case cases[] = {
      {"https://www.example.com/feed.xml", "example"},
      {"example.co.uk/news/technology/rss.xml", "example-technology"},
      {"examples.co.uk/technology", "examples-tech"},
      {"https://feeds.examplenews.com/world/international/rss", "examplenews-intl"},
      {"https://www.examplechronicle.com/business/feed/", "examplechronicle"},
      {"https://thelongestexamplesitename.org/rss", "thelongestexamples"},
      {"https://abcdefghijklmnopq-rest.com/", "abcdefghijklmnopq"},
      {"https://www.example.com/news/rss.xml", "example"},
      {"https://www.example.com/sport/news", "example-news"},
      {"https://blog.example.io/category/Science_and_Environment/atom.xml", "example-sci-env"},
      {"https://api.example.net/archive/rssfeed.php", "example-archive"},
      {"example.com/podcasts/entertainment?format=rss", "example-ent"},
      {"https://example.com/feeds/", "example-s"},
      {"https://example.com/my%20feed/", "example-my"},
      {"HTTPS://WWW.EXAMPLE.COM/RSS", "example"},
      {"localhost:8080/rss", "localhost"},
  };
  ExpectLabels(std::begin(cases), std::end(cases));
}

TEST(DeriveHandleFromFeedTest, FurtherEdges) {
  const Case cases[] = {
      // A bare two-label suffix leaves nothing.
      {"https://co.uk/", ""},
      {"co.uk/rss.xml", ""},
      // Only skipped labels and a suffix: the last remaining label.
      {"https://www.com/", "www"},
      // "/rss" is tried before "/index" cuts, so it stays and is skipped.
      {"https://example.com/rss/index.xml", "example"},
      // Host labels are not cleaned, but "--" is collapsed at the end.
      {"https://xn--bcher-kva.com/", "xn-bcher-kva"},
  };
  ExpectLabels(std::begin(cases), std::end(cases));
  EXPECT_EQ(DeriveHandleFromFeed("example.com/%zz", kDomain), "");
}

TEST(DeriveHandleFromFeedTest, HostRules) {
  const Case cases[] = {
      {"https://news.bbci.co.uk/", "bbc"},
      {"https://feeds.bbci.co.uk/news/technology/rss.xml", "bbc-technology"},
      {"https://example.com.au/", "example"},
      {"https://example.de/", "example"},
      // Only one suffix comes off, the two-label one first.
      {"https://example.com.com/", "com"},
      {"https://example.co.uk.com/", "uk"},
      {"https://example.uk/", "example"},
      // A one-label host stays whole, even when it is a suffix or skip word.
      {"https://com/", "com"},
      {"https://www/", "www"},
      // Empty labels are skipped but can still be the fallback.
      {"https://example..com/", "example"},
      {"https://www..com/", ""},
      {"https://.example.com/", "example"},
      // The port and userinfo play no part; IPv6 literals pass through.
      {"https://user:pw@example.com:8443/technology", "example-technology"},
      {"http://[::1]:8080/", "::1"},
      // Later labels win; skip words are skipped wherever they stand.
      {"https://a.b.c.example.org/", "example"},
      {"https://example.news/", "example"},
      // Host labels keep characters the path clean-up would drop.
      {"https://ex_ample.com/", "ex_ample"},
      {"https://-example-.com/", "example"},
      // Non-ASCII host labels are lower-cased too.
      {"https://\xC3\x89" "COLE.fr/", "\xC3\xA9" "cole"},
      // The 18-byte cut counts bytes.
      {"https://\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.com/",
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
      // An escaped invalid byte becomes U+FFFD.
      {"https://a%FFb.com/", "a\xEF\xBF\xBD" "b"},
  };
  ExpectLabels(std::begin(cases), std::end(cases));
}

TEST(DeriveHandleFromFeedTest, PathRules) {
  const Case cases[] = {
      // Each suffix is tried once, in order.
      {"https://example.com/world.rss.xml", "example-world"},
      {"https://example.com/world.xml.rss", "example-world"},
      {"https://example.com/sport/rss/feed", "example-sport"},
      {"https://example.com/sport/feed/rss", "example-sport"},
      {"https://example.com/sport.json", "example-sport"},
      {"https://example.com/sport/atom", "example-sport"},
      {"https://example.com/sport/index", "example-sport"},
      // A suffix must sit at the very end: a trailing "/" hides "/feed".
      {"https://example.com/sport/feed/", "example-sport"},
      // Skipped words, whatever their place.
      {"https://example.com/services/xml/default/nyt/feeds/", "example-s"},
      {"https://example.com/rss/", "example"},
      {"https://example.com/", "example"},
      {"https://example.com", "example"},
      {"https://example.com//world//", "example-world"},
      // The last usable segment names the section.
      {"https://example.com/world/rss/", "example-world"},
      {"https://example.com/a/b/c", "example-c"},
      // "news" alone adds nothing; with another part it is the section.
      {"https://example.com/news", "example"},
      {"https://example.com/news/news", "example-news"},
      {"https://example.com/news/sport", "example-sport"},
      // Short forms only when the full form is too long.
      {"https://example.com/politics", "example-politics"},
      {"https://examplesite.com/politics", "examplesite-pol"},
      {"https://examplesite.com/international", "examplesite-intl"},
      {"https://ab.com/entertainment-and-arts", "ab-ent-arts"},
      {"https://abc.com/science-environment", "abc-sci-env"},
      {"https://abcdefghijk.com/entertainment", "abcdefghijk-ent"},
      {"https://abcdefghijk.com/environment", "abcdefghijk-env"},
      {"https://abcdefghijk.com/business", "abcdefghijk-biz"},
      {"https://abcdefghi.com/business", "abcdefghi-business"},
      {"https://abcdefghij.com/business", "abcdefghij-biz"},
      // A long section without a short form gives way to the site label.
      {"https://example.com/worldwideweb", "example"},
      {"https://example.com/world-affairs", "example"},
      // The query and fragment play no part; escapes do.
      {"https://example.com/sport?section=technology#politics", "example-sport"},
      {"https://example.com/%53PORT", "example-sport"},
      {"https://example.com/sport%2Frss", "example-sport"},
      // Non-ASCII letters vanish from path segments.
      {"https://example.com/caf\xC3\xA9", "example-caf"},
      {"https://example.com/%FF%FE", "example"},
      // A path that cleans to a leading "-" part.
      {"https://example.com/-", "example"},
  };
  ExpectLabels(std::begin(cases), std::end(cases));
}

TEST(DeriveHandleFromFeedTest, SchemeHandling) {
  const Case cases[] = {
      {"http://example.com/sport", "example-sport"},
      {"ftp://example.com/sport", "example-sport"},
      // "://" anywhere counts as a scheme being present: here the text is
      // a relative reference with no host, so only its path speaks.
      {"example.com/feed?from=https://x.y", "example"},
      {"example.com/sport?from=https://x.y", "sport"},
      // A scheme-like prefix makes the rest opaque.
      {"example.com:8080/x?u=http://y", ""},
      {"mailto:editor://example.com", ""},
      // An empty authority gives an empty host.
      {"https:///sport", "sport"},
  };
  ExpectLabels(std::begin(cases), std::end(cases));
}

TEST(DeriveHandleFromFeedTest, UnparsableGivesEmpty) {
  const std::string cases[] = {
      "https://example.com/%zz",
      "https://exa mple.com/",
      "example.com:80a/rss",
      "https://example.com:port/",
      "https://a:b:80/",
      "https://example.com/\x01",
      "https://[::1/",
      "https://example.com/#%zz",
      "://example.com",
  };
  for (const std::string& c : cases) {
    EXPECT_EQ(DeriveHandleFromFeed(c, kDomain), "") << c;
  }
}

TEST(DeriveHandleFromFeedTest, UsesGivenDomain) {
  EXPECT_EQ(DeriveHandleFromFeed("https://example.com/sport", "bsky.example.org"),
            "example-sport.bsky.example.org");
  EXPECT_EQ(DeriveHandleFromFeed("https://co.uk/", "bsky.example.org"), ".bsky.example.org");
}

TEST(CleanHandleSegmentTest, Cleans) {
  struct SegmentCase {
    std::string in;
    std::string want;
  };
  const SegmentCase cases[] = {
      {"technology", "technology"},
      // The last dot cuts, unless it is the first character.
      {"index.html", "index"},
      {"a.b.c", "ab"},
      {".hidden", "hidden"},
      {".", ""},
      {"a.", "a"},
      {"..", ""},
      // Lower-cased before affixes are tried.
      {"RSSNews", "news"},
      // One affix at most, suffix before prefix, list order first.
      {"rssfeed", "feed"},
      {"feedrss", "feed"},
      {"newsfeed", "news"},
      {"feedsrss", "feeds"},
      {"atomxml", "xml"},
      {"xmlatom", "xml"},
      {"feeds", "s"},
      {"rss", "rss"},
      {"feed", "feed"},
      {"rssrss", "rss"},
      // Blanks and underscores become "-", other characters go.
      {"Science_and_Environment", "science-and-environment"},
      {"my feed", "my"},
      {"a__b  c", "a-b-c"},
      {"a\tb", "ab"},
      {"caf\xC3\xA9-au-lait", "caf-au-lait"},
      {"\xC3\x89T\xC3\x89", "t"},
      {"a+b=c!", "abc"},
      // Hyphens collapse and are trimmed.
      {"--a---b--", "a-b"},
      {"_a_", "a"},
      {"-", ""},
      {"", ""},
      // Invalid UTF-8 drops out.
      {"a\xFF" "b", "ab"},
      // "-" left from removed characters is collapsed too.
      {"a-\xC3\xA9-b", "a-b"},
  };
  for (const SegmentCase& c : cases) {
    EXPECT_EQ(cleanHandleSegment(c.in), c.want) << c.in;
  }
}

}  // namespace
}  // namespace handle
