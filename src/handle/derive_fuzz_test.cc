// Seeded random and mutated URLs, checked against the properties every
// derived handle must have. The generator uses raw mt19937 output only, so
// the inputs are the same with every standard library.

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "handle/derive.h"
#include "handle/url.h"

namespace handle {
namespace {

constexpr std::string_view kDomain = "feeds.test";

// Builds URLs that are often almost valid. Every draw comes from the one engine, so adding,
// removing or reordering a draw changes the inputs that follow it for the same seed.
class UrlGenerator {
 public:
  explicit UrlGenerator(uint32_t seed) : rng_(seed) {}

  // n must not be zero, as the modulo would be undefined; Mutate checks for an empty string first.
  size_t Below(size_t n) { return rng_() % n; }
  bool OneIn(size_t n) { return Below(n) == 0; }

  // Takes the array by reference so that N is its real length; an entry listed twice is twice as
  // likely.
  template <size_t N>
  const char* Pick(const char* const (&options)[N]) {
    return options[Below(N)];
  }

  // The length runs from 0 to max_len inclusive. The alphabet holds URL delimiters as well, so
  // random text can move the border between host, port and path.
  std::string RandomBytes(size_t max_len, bool any_byte) {
    static constexpr std::string_view kAlphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.~%:/?#@[]! ";
    std::string out;
    const size_t len = Below(max_len + 1);
    for (size_t i = 0; i < len; ++i) {
      out += any_byte ? static_cast<char>(Below(256)) : kAlphabet[Below(kAlphabet.size())];
    }
    return out;
  }

  std::string Host() {
    static const char* const kBracketed[] = {"[::1]", "[fe80::1%25en0]", "[12345::]", "[::1",
                                             "[1.2.3.4]", "[::ffff:1.2.3.4]"};
    if (OneIn(12)) return Pick(kBracketed);
    // The accented literal is split in two because "C" is a hex digit and would be read as part of
    // the escape before it.
    static const char* const kLabels[] = {
        "www", "feeds", "rss", "feed", "api", "cdn", "static", "news", "example", "bbci",
        "co", "uk", "com", "org", "net", "io", "de", "fr", "au", "br", "ac", "in",
        "xn--bcher-kva", "", "thelongestexamplesitename", "\xC3\x89" "COLE", "a%FFb", "%41",
        "exa mple", "-x-", "a_b", "EXAMPLE", "abcdefghijklmnopq-rest", "localhost"};
    std::string host;
    const size_t labels = 1 + Below(5);
    for (size_t i = 0; i < labels; ++i) {
      if (i > 0) host += '.';
      host += OneIn(8) ? RandomBytes(8, false) : Pick(kLabels);
    }
    return host;
  }

  std::string Path() {
    static const char* const kSegments[] = {
        "rss", "feed", "feeds", "atom", "xml", "news", "index", "default", "services", "nyt",
        "technology", "politics", "business", "international", "entertainment-and-arts",
        "Science_and_Environment", "science-environment", "index.html", "rssfeed.php",
        "my%20feed", "%zz", "%", "%4", "caf\xC3\xA9", "%FF", "a--b", "--", "_", ".hidden",
        "atom.xml", "RSS", "sport", "world", "", "x.y.z", "%2F", "a+b", "\xE2\x84\xAA"};
    std::string path;
    // Zero segments are possible, and an ending such as ".xml" then runs straight on from the host
    // or port.
    const size_t segments = Below(6);
    for (size_t i = 0; i < segments; ++i) {
      path += '/';
      path += OneIn(8) ? RandomBytes(12, OneIn(4)) : Pick(kSegments);
    }
    static const char* const kEndings[] = {"", "", "", "/", ".xml", ".rss", "/rss", "/feed",
                                           "/index.xml", ".atom", ".json"};
    return path + Pick(kEndings);
  }

  std::string Url() {
    static const char* const kSchemes[] = {"", "", "https://", "http://", "HTTPS://", "ftp://",
                                           "//", "mailto:", "://", "1a:", "feed://", "https:///"};
    static const char* const kUserinfo[] = {"user@", "u:p@", "us er@", "%zz@", "a@b@"};
    static const char* const kPorts[] = {":8080", ":", ":80a", ":1:2", ":443"};
    static const char* const kTails[] = {"?format=rss", "?u=https://x.y", "#frag", "#%zz",
                                         "#%41", "?a#b", "?%zz"};
    std::string url = Pick(kSchemes);
    if (OneIn(10)) url += Pick(kUserinfo);
    url += Host();
    if (OneIn(6)) url += Pick(kPorts);
    url += Path();
    if (OneIn(4)) url += Pick(kTails);
    return url;
  }

  std::string Mutate(std::string s) {
    const size_t edits = 1 + Below(4);
    for (size_t e = 0; e < edits; ++e) {
      // An empty string gets position 0, where inserting still works; the erase and overwrite
      // cases check for emptiness themselves.
      const size_t at = s.empty() ? 0 : Below(s.size());
      switch (Below(4)) {
        case 0:
          s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), static_cast<char>(Below(256)));
          break;
        case 1:
          if (!s.empty()) s.erase(at, 1);
          break;
        case 2:
          if (!s.empty()) s[at] = static_cast<char>(Below(256));
          break;
        default:
          // Repeats up to five bytes in place: "abcd" at 1 with length 2 becomes "abcbcd".
          s.insert(at, s.substr(at, Below(6)));
          break;
      }
    }
    return s;
  }

 private:
  std::mt19937 rng_;
};

// Each of these parses as written, so a few edits land close to the border between accepted and
// refused.
const char* const kSeeds[] = {
    "https://www.example.com/feed.xml",
    "example.co.uk/news/technology/rss.xml",
    "https://feeds.examplenews.com/world/international/rss",
    "https://blog.example.io/category/Science_and_Environment/atom.xml",
    "https://api.example.net/archive/rssfeed.php",
    "example.com/podcasts/entertainment?format=rss",
    "https://example.com/my%20feed/",
    "localhost:8080/rss",
    "http://[fe80::1%25en0]:80/a",
    "https://u:p@x.co.uk:1/%41#f",
};

// Checks one input; returns whether it parsed.
bool CheckProperties(const std::string& url) {
  const std::string handle = DeriveHandleFromFeed(url, kDomain);
  // A second call must agree, which would catch a result that depends on state left by the first.
  EXPECT_EQ(DeriveHandleFromFeed(url, kDomain), handle) << url;

  // Repeats the scheme rule of DeriveHandleFromFeed so that both parse the same text; the two must
  // change together.
  const std::string with_scheme = url.find("://") == std::string::npos ? "https://" + url : url;
  Result<URL> parsed = ParseURL(with_scheme);
  // A parsed URL gives at least "." and the domain, so empty text can only mean a parse failure.
  EXPECT_EQ(handle.empty(), !parsed.has_value()) << url;
  if (parsed) {
    for (char c : parsed->port) EXPECT_TRUE(c >= '0' && c <= '9') << url;
    EXPECT_EQ(parsed->host.find_first_of("/?#@"), std::string::npos) << url;
  }
  if (handle.empty()) return false;

  const std::string suffix = "." + std::string(kDomain);
  EXPECT_TRUE(handle.ends_with(suffix)) << url << " -> " << handle;
  // EXPECT_TRUE does not stop the function, and the subtraction below would wrap if the handle
  // were shorter than the suffix.
  if (!handle.ends_with(suffix)) return true;
  const std::string label = handle.substr(0, handle.size() - suffix.size());
  // Must follow kLabelLimit, which is private to derive.cc.
  EXPECT_LE(label.size(), 18u) << url << " -> " << handle;
  EXPECT_FALSE(label.starts_with('-')) << url << " -> " << handle;
  EXPECT_FALSE(label.ends_with('-')) << url << " -> " << handle;
  EXPECT_EQ(label.find("--"), std::string::npos) << url << " -> " << handle;
  EXPECT_EQ(label.find('.'), std::string::npos) << url << " -> " << handle;
  return true;
}

TEST(DeriveHandleFuzzTest, GeneratedAndMutatedUrlsKeepInvariants) {
  UrlGenerator gen(20240607);
  std::vector<std::string> inputs;
  for (int i = 0; i < 4000; ++i) inputs.push_back(gen.Url());
  for (int i = 0; i < 2000; ++i) {
    // About half the bases are fixed seeds. The rest come from inputs, which also holds earlier
    // mutants, so edits can pile up.
    const std::string base = gen.OneIn(2) ? std::string(kSeeds[gen.Below(std::size(kSeeds))])
                                          : inputs[gen.Below(inputs.size())];
    inputs.push_back(gen.Mutate(base));
  }
  for (int i = 0; i < 500; ++i) inputs.push_back(gen.RandomBytes(40, gen.OneIn(2)));

  int parsed = 0;
  int failed = 0;
  for (const std::string& url : inputs) {
    (CheckProperties(url) ? parsed : failed)++;
  }
  // Both outcomes must be well represented, or the generator has drifted.
  EXPECT_GT(parsed, 1000);
  EXPECT_GT(failed, 500);
}

TEST(DeriveHandleFuzzTest, CleanedSegmentsStayInAlphabet) {
  UrlGenerator gen(7);
  for (int i = 0; i < 3000; ++i) {
    // About one segment in three uses arbitrary bytes, which can bring in invalid UTF-8; the
    // others draw on dots, underscores and blanks.
    const std::string segment = gen.RandomBytes(20, gen.OneIn(3));
    const std::string cleaned = cleanHandleSegment(segment);
    for (char c : cleaned) {
      EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') << segment;
    }
    EXPECT_FALSE(cleaned.starts_with('-')) << segment;
    EXPECT_FALSE(cleaned.ends_with('-')) << segment;
    EXPECT_EQ(cleaned.find("--"), std::string::npos) << segment;
  }
}

}  // namespace
}  // namespace handle
