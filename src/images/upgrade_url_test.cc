/*
 * Checks upgradeImageURL against a table of input and expected URLs, covering both rewritten
 * sizes, the order of the two passes, the loose host match and inputs that must come back as they
 * were.
 */
#include "images/upgrade_url.h"

#include <gtest/gtest.h>

namespace images {
namespace {

TEST(UpgradeImageUrlTest, RewritesOnlyTheBbcImageCdn) {
  struct Case {
    const char* url;
    const char* want;
  } cases[] = {
      {"https://ichef.bbci.co.uk/news/standard/240/cpsprodpb/1234/a.jpg",
       "https://ichef.bbci.co.uk/news/standard/800/cpsprodpb/1234/a.jpg"},
      {"https://ichef.bbci.co.uk/ace/standard/480/cpsprodpb/a.png",
       "https://ichef.bbci.co.uk/ace/standard/800/cpsprodpb/a.png"},
      // Only the first of each is replaced, 240 before 480.
      {"https://ichef.bbci.co.uk/standard/240/x/standard/240/y",
       "https://ichef.bbci.co.uk/standard/800/x/standard/240/y"},
      {"https://ichef.bbci.co.uk/standard/480/x/standard/240/y",
       "https://ichef.bbci.co.uk/standard/800/x/standard/800/y"},
      // The host name may appear anywhere in the URL.
      {"https://proxy.example/?u=ichef.bbci.co.uk/standard/240/a.jpg",
       "https://proxy.example/?u=ichef.bbci.co.uk/standard/800/a.jpg"},
      {"https://ichef.bbci.co.uk/news/standard/976/a.jpg",
       "https://ichef.bbci.co.uk/news/standard/976/a.jpg"},
      // Other hosts keep the same path segments.
      {"https://images.example.com/standard/240/a.jpg",
       "https://images.example.com/standard/240/a.jpg"},
      {"https://ichef.bbci.co/standard/480/a.jpg", "https://ichef.bbci.co/standard/480/a.jpg"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // Comparing the std::string result with the const char* field compares text, not pointers.
    // EXPECT_EQ lets the remaining rows run after a failure, and the streamed URL tells which row
    // failed.
    EXPECT_EQ(upgradeImageURL(c.url), c.want) << c.url;
  }
}

}  // namespace
}  // namespace images
