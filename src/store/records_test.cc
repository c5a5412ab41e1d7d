/*
 * Pins the exact JSON text of an item, including member order and omissions, and the conversions
 * between empty and absent text. Whole strings are compared, so a moved, added or dropped member
 * fails the test.
 */
#include "store/records.h"

#include <gtest/gtest.h>

#include "text/json_write.h"

namespace {

// Times never set come out as year 1, while the microsecond value keeps its six decimals: the
// trailing 123456 becomes .123456.
TEST(ItemJsonTest, LeavesOutEmptyMembersButNeverTimes) {
  store::Item item;
  item.FeedURL = "example.com/feed";
  item.DiscoveredAt = Time::FromUnixMicros(1714979289123456);
  EXPECT_EQ(text::WriteJson(store::ToJson(item)),
            R"({"feed_url":"example.com/feed","pub_date":"0001-01-01T00:00:00Z",)"
            R"("discovered_at":"2024-05-06T07:08:09.123456Z","updated_at":"0001-01-01T00:00:00Z",)"
            R"("published_at":"0001-01-01T00:00:00Z"})");
}

TEST(ItemJsonTest, WritesEveryMemberInDeclaredOrder) {
  store::Item item;
  item.FeedURL = "f";
  item.GUID = "g";
  item.Title = "T<i>";
  item.Link = "https://x/?a=1&b=2";
  item.Description = "d";
  item.Content = "c";
  item.Author = "a";
  // Zero microseconds is the 1970 epoch, a different value from an unset time, which prints as
  // year 1.
  item.DiscoveredAt = Time::FromUnixMicros(0);
  item.Enclosure = store::Enclosure{"https://x/a.mp3", "", 0};
  item.ImageURLs = {"https://x/i.png"};
  item.Tags = {"one", "two"};
  item.PublishedUri = "at://did/app.bsky.feed.post/k";
  EXPECT_EQ(text::WriteJson(store::ToJson(item)),
            R"({"feed_url":"f","guid":"g","title":"T\u003ci\u003e","link":"https://x/?a=1\u0026b=2",)"
            R"("description":"d","content":"c","author":"a","pub_date":"0001-01-01T00:00:00Z",)"
            R"("discovered_at":"1970-01-01T00:00:00Z","updated_at":"0001-01-01T00:00:00Z",)"
            R"("enclosure":{"url":"https://x/a.mp3","type":"","length":0},)"
            R"("image_urls":["https://x/i.png"],"tags":["one","two"],)"
            R"("published_at":"0001-01-01T00:00:00Z","published_uri":"at://did/app.bsky.feed.post/k"})");
}

// Empty and absent text count as the same thing: absent reads as "", and "" goes back to absent.
TEST(NullableTextTest, ConvertsBothWays) {
  EXPECT_EQ(store::StringValue(std::nullopt), "");
  EXPECT_EQ(store::StringValue(std::string("x")), "x");
  EXPECT_FALSE(store::NullableString("").has_value());
  EXPECT_EQ(store::NullableString("x").value(), "x");
}

}  // namespace
