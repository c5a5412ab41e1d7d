/*
 * These tests check ResolveReference against tables of references, each table with one base. The
 * first covers the resolution rules alone, the second the cleaning and the addresses found on
 * pages, and the last what the base must provide.
 */
#include "favicon/url_resolve.h"

#include <gtest/gtest.h>

#include <string>

namespace favicon {
namespace {

// The base is not part of a row, because each test sets one for its whole table.
struct Case {
  std::string ref;
  std::string want;
};

// RFC 3986 sections 5.4.1 and 5.4.2, against its base.
TEST(ResolveReferenceTest, ReferenceExamples) {
  // The base's last segment is "d;p", which a relative path replaces: "g" gives "/b/c/g", and
  // "../g" gives "/b/g".
  const std::string base = "http://a/b/c/d;p?q";
  // Extra ".." segments stop at the root. In "g;x=1/../y" the ";x=1" belongs to the segment and
  // goes with it. Dots after "?" or "#" are left alone.
  const Case cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
      // Abnormal ones.
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},
  };
  for (const Case& c : cases) {
    // A nullopt result equals no string, so a failed resolution fails the row too.
    EXPECT_EQ(ResolveReference(base, c.ref), c.want) << c.ref;
  }
}

TEST(ResolveReferenceTest, PageAddresses) {
  // The query "id=7" shows up in no result: these references bring a path, a host or a query of
  // their own.
  const std::string base = "https://example.com/blog/post.html?id=7";
  // Only the scheme is lowered, so "Other.example" keeps its capital. Two leading backslashes
  // become "//" and thus introduce a host. The data: address passes through whole, as refusing
  // schemes is not done here.
  const Case cases[] = {
      // Protocol-relative takes the page's scheme.
      {"//cdn.example.net/icon.png", "https://cdn.example.net/icon.png"},
      {"HTTP://Other.example/x.png", "http://Other.example/x.png"},
      {"?v=2", "https://example.com/blog/post.html?v=2"},
      {"../../../favicon.ico", "https://example.com/favicon.ico"},
      {"img/a.png", "https://example.com/blog/img/a.png"},
      // Cleaned as an href is.
      {"  \t/icon.png\n ", "https://example.com/icon.png"},
      {"/ic\non\t.png", "https://example.com/icon.png"},
      {"/my icon.png", "https://example.com/my%20icon.png"},
      {"/\xc3\xa9.png", "https://example.com/%C3%A9.png"},
      {"/a\"<>^`{|}.png", "https://example.com/a%22%3C%3E%5E%60%7B%7C%7D.png"},
      {"\\\\cdn.example.net\\i.png", "https://cdn.example.net/i.png"},
      {"/a%20b.png", "https://example.com/a%20b.png"},
      {"data:image/png;base64,AAAA", "data:image/png;base64,AAAA"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveReference(base, c.ref), c.want) << c.ref;
  }
}

TEST(ResolveReferenceTest, EdgesOfTheBase) {
  // A base without a path takes "/" for a relative path.
  EXPECT_EQ(ResolveReference("https://example.com", "a.png"), "https://example.com/a.png");
  // An empty reference returns the base as it is, with no "/" added.
  EXPECT_EQ(ResolveReference("https://example.com", ""), "https://example.com");
  // A base must be absolute.
  EXPECT_EQ(ResolveReference("/relative/page", "a.png"), std::nullopt);
  // The base is checked first, so even an absolute reference fails without a usable one.
  EXPECT_EQ(ResolveReference("", "https://example.com/a.png"), std::nullopt);
}

}  // namespace
}  // namespace favicon
