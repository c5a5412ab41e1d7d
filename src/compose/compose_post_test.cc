/*
 * Checks how an item becomes a post: the choice of link, the exact JSON sent, the times behind
 * createdAt and the key, and the card's text and thumbnail. Most tests start from LinkedItem,
 * change the fields under test and compose at the fixed time kNow. FakeThumbnails stands in for
 * the fetcher, so a test can also see which images were asked for.
 */
#include "compose/compose_post.h"

#include <gtest/gtest.h>

#include "compose/rkey.h"

namespace compose {
namespace {

Time At(int64_t unix_seconds, int32_t nanos = 0) {
  Time t;
  t.unix_seconds = unix_seconds;
  t.nanos = nanos;
  return t;
}

// The three times lie far apart, so a result shows which of them it was made from. The publication
// time has a fraction so that its loss in createdAt can be seen.
const Time kPubDate = At(1714979289, 123456000);  // 2024-05-06T07:08:09.123456Z
const Time kDiscovered = At(1700000000);          // 2023-11-14T22:13:20Z
const Time kNow = At(1720000000);                 // 2024-07-03T09:46:40Z

// An item that composes without falling back on anything: GUID, link and publication time are all
// set. Tests clear or replace single fields to reach the other paths.
ItemFields LinkedItem() {
  ItemFields item;
  item.guid = "item-42";
  item.link = "https://example.com/posts/42";
  item.title = "A title";
  item.description = "<p>Hello</p>";
  item.pub_date = kPubDate;
  item.discovered_at = kDiscovered;
  return item;
}

// Records each image URL asked for and answers with the given blob.
struct FakeThumbnails {
  // Left unset, it plays a fetch that failed.
  std::optional<pds::BlobRef> answer;
  std::vector<std::string> asked;
  ThumbnailFetcher Fetcher() {
    // The callback keeps a pointer to this object, so the FakeThumbnails must outlive the fetcher
    // made from it.
    return [this](const std::string& url) {
      asked.push_back(url);
      return answer;
    };
  }
};

ComposedPost MustCompose(const ItemFields& item, const ThumbnailFetcher& thumbnail = nullptr) {
  Result<ComposedPost> post = ComposePost(item, kNow, thumbnail);
  // The streamed message is evaluated just when the check fails, so error() is not called on a
  // result that holds a value. After a failure the test goes on with an empty post.
  EXPECT_TRUE(post.has_value()) << post.error().message;
  return post.value_or(ComposedPost{});
}

TEST(ChoosePrimaryURLTest, Cases) {
  const std::string hn = "https://news.ycombinator.com/item?id=123";
  // The prefix is 14 bytes long, so 218 letters bring the URL to exactly 232 bytes, the longest
  // accepted; one more letter in url233 is refused.
  const std::string url232 = "https://e.com/" + std::string(232 - 14, 'a');
  const std::string url233 = url232 + "a";
  struct Case {
    const char* name;
    std::string link;
    std::string description;
    std::optional<EnclosureFields> enclosure;
    std::string want;
  };
  // The rows follow the order of preference: item link, then Hacker News item page, then playable
  // enclosure. Where two sources are present, the row shows which one wins. The full stop after a
  // URL in running text is expected to be dropped.
  const Case cases[] = {
      {"item link", "https://e.com/l", "", std::nullopt, "https://e.com/l"},
      {"link beats audio enclosure", "https://e.com/l", "",
       EnclosureFields{"https://e.com/a.mp3", "audio/mpeg"}, "https://e.com/l"},
      {"link beats HN url", "https://e.com/l", "<a href=\"" + hn + "\">c</a>", std::nullopt,
       "https://e.com/l"},
      {"HN url ending in full stop", "", "Comments: " + hn + ".", std::nullopt, hn},
      {"first HN url, not the first url", "",
       "https://e.com/x " + hn + " https://news.ycombinator.com/item?id=9", std::nullopt, hn},
      {"HN marker is case-sensitive", "", "https://News.ycombinator.com/item?id=1", std::nullopt, ""},
      {"HN url that is not an item page", "", "https://news.ycombinator.com/user?id=pg",
       std::nullopt, ""},
      {"HN url beats enclosure", "", hn, EnclosureFields{"https://e.com/a.mp3", "audio/mpeg"}, hn},
      {"audio enclosure", "", "", EnclosureFields{"https://e.com/a.mp3", "audio/mpeg"},
       "https://e.com/a.mp3"},
      {"enclosure type in capitals", "", "", EnclosureFields{"https://e.com/a.mp3", "AUDIO/MPEG"},
       "https://e.com/a.mp3"},
      {"video enclosure", "", "", EnclosureFields{"https://e.com/v.mp4", "video/mp4"},
       "https://e.com/v.mp4"},
      {"image enclosure", "", "", EnclosureFields{"https://e.com/i.jpg", "image/jpeg"}, ""},
      {"type without slash", "", "", EnclosureFields{"https://e.com/a", "audio"}, ""},
      {"enclosure without url", "", "", EnclosureFields{"", "audio/mpeg"}, ""},
      {"enclosure url of 232 bytes", "", "", EnclosureFields{url232, "audio/mpeg"}, url232},
      {"enclosure url of 233 bytes", "", "", EnclosureFields{url233, "audio/mpeg"}, ""},
      {"nothing", "", "plain text", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    ItemFields item;
    item.guid = "g";
    item.link = c.link;
    item.description = c.description;
    item.enclosure = c.enclosure;
    EXPECT_EQ(ChoosePrimaryURL(item), c.want) << c.name;
  }
}

// The image and the audio enclosure could fill a card, but neither counts as an identity. The
// untouched fetcher shows that the refusal comes before any image work.
TEST(ComposePostTest, NeedsGuidOrLink) {
  ItemFields item = LinkedItem();
  item.guid.clear();
  item.link.clear();
  item.image_urls = {"https://e.com/i.jpg"};
  item.enclosure = EnclosureFields{"https://e.com/a.mp3", "audio/mpeg"};
  FakeThumbnails thumbs;
  Result<ComposedPost> post = ComposePost(item, kNow, thumbs.Fetcher());
  ASSERT_FALSE(post.has_value());
  EXPECT_EQ(post.error().message, "item has no GUID or link, cannot publish");
  EXPECT_TRUE(thumbs.asked.empty());
}

TEST(ComposePostTest, FullRecordBody) {
  ItemFields item = LinkedItem();
  item.link = "https://example.com/posts/42?x=1&y=2";
  item.title = "Rust <3 & C++";
  item.description = "<p>Hello&nbsp;<b>world</b>\n</p>";
  // The expected facets count bytes, not characters: "#climateChange" is 0 to 14, "#ai" 15 to 18
  // after the blank, and the last tag 19 to 29, since its accented letter takes two bytes. The
  // literal is split because the c after \x89 would otherwise be read as another hex digit.
  item.tags = {"Climate Change", "#AI", "\xC3\x89" "conomie"};
  item.image_urls = {"https://example.com/a.jpg", "https://example.com/b.jpg"};
  FakeThumbnails thumbs;
  thumbs.answer = pds::BlobRef{"blob", {"bafkreithumb"}, "image/jpeg", 12345};
  ComposedPost post = MustCompose(item, thumbs.Fetcher());
  EXPECT_EQ(thumbs.asked, std::vector<std::string>{"https://example.com/a.jpg"});
  EXPECT_EQ(CreateRecordBody("did:plc:abc123", post.record, post.rkey),
            R"({"collection":"app.bsky.feed.post","record":{"$type":"app.bsky.feed.post",)"
            R"("text":"#climateChange #ai #)" "\xC3\xA9" R"(conomie","createdAt":"2024-05-06T07:08:09Z",)"
            R"("facets":[)"
            R"({"index":{"byteStart":0,"byteEnd":14},)"
            R"("features":[{"$type":"app.bsky.richtext.facet#tag","tag":"climateChange"}]},)"
            R"({"index":{"byteStart":15,"byteEnd":18},)"
            R"("features":[{"$type":"app.bsky.richtext.facet#tag","tag":"ai"}]},)"
            R"({"index":{"byteStart":19,"byteEnd":29},)"
            R"("features":[{"$type":"app.bsky.richtext.facet#tag","tag":")" "\xC3\xA9" R"(conomie"}]}],)"
            R"("embed":{"$type":"app.bsky.embed.external","external":{)"
            R"("uri":"https://example.com/posts/42?x=1\u0026y=2",)"
            R"("title":"Rust \u003c3 \u0026 C++","description":"Hello world",)"
            R"("thumb":{"$type":"blob","ref":{"$link":"bafkreithumb"},"mimeType":"image/jpeg","size":12345}}}},)"
            R"("repo":"did:plc:abc123","rkey":"3krsixpamo2z5"})");
}

TEST(ComposePostTest, NoTagsMeansEmptyTextAndNoFacets) {
  for (const std::vector<std::string>& tags :
       {std::vector<std::string>{}, std::vector<std::string>{"", "#", "-"}}) {
    // The second list is not empty, so it does go through the tag formatter, which finds nothing
    // usable in it. Both ways must end in the same record.
    ComposedPost post = MustCompose([&] {
      ItemFields item = LinkedItem();
      item.tags = tags;
      return item;
    }());
    EXPECT_EQ(post.record.text, "");
    EXPECT_TRUE(post.record.facets.empty());
    // Facets are left out of the JSON when there are none, while text is written even when empty.
    EXPECT_FALSE(PostToJson(post.record).contains("facets"));
    EXPECT_TRUE(PostToJson(post.record).contains("text"));
  }
}

// None of the three link sources applies: there is no item link, the address in the description is
// not a Hacker News item page, and the enclosure is an image.
TEST(ComposePostTest, GuidOnlyItemHasNoCardAndFetchesNoImage) {
  ItemFields item;
  item.guid = "urn:x:1";
  item.description = "see https://e.com/x";
  item.image_urls = {"https://e.com/i.jpg"};
  item.enclosure = EnclosureFields{"https://e.com/i.jpg", "image/jpeg"};
  item.discovered_at = kDiscovered;
  FakeThumbnails thumbs;
  // The fetcher would succeed if asked, so the missing thumbnail cannot be put down to a failed
  // fetch.
  thumbs.answer = pds::BlobRef{};
  ComposedPost post = MustCompose(item, thumbs.Fetcher());
  EXPECT_FALSE(post.record.embed.has_value());
  EXPECT_TRUE(thumbs.asked.empty());
  // With no publication time, createdAt comes from kNow but the key from the discovery time.
  EXPECT_EQ(CreateRecordBody("did:plc:x", post.record, post.rkey),
            R"({"collection":"app.bsky.feed.post","record":{"$type":"app.bsky.feed.post",)"
            R"("text":"","createdAt":"2024-07-03T09:46:40Z"},"repo":"did:plc:x","rkey":")" +
                GenerateRkey("urn:x:1", kDiscovered) + R"("})");
}

TEST(ComposePostTest, TimesAndKey) {
  struct Case {
    const char* name;
    std::string guid;
    Time pub_date;
    std::string want_created_at;
    std::string want_rkey;
  };
  // Without a GUID the link takes its place in the key, so the third row needs the link of the
  // item that the loop will build.
  const std::string link = LinkedItem().link;
  const Case cases[] = {
      {"publication time, fraction dropped", "item-42", kPubDate, "2024-05-06T07:08:09Z",
       "3krsixpamo2z5"},
      {"no publication time: now, key from discovery", "item-42", Time{}, "2024-07-03T09:46:40Z",
       GenerateRkey("item-42", kDiscovered)},
      {"no GUID: key from the link", "", kPubDate, "2024-05-06T07:08:09Z",
       GenerateRkey(link, kPubDate)},
  };
  for (const Case& c : cases) {
    ItemFields item = LinkedItem();
    item.guid = c.guid;
    item.pub_date = c.pub_date;
    ComposedPost post = MustCompose(item);
    EXPECT_EQ(post.record.created_at, c.want_created_at) << c.name;
    EXPECT_EQ(post.rkey, c.want_rkey) << c.name;
  }
}

// With both times zero the key is still made, from year 1, and the current time is not put in. It
// ends in z5 like the key expected for the same GUID at kPubDate; the part before that differs.
TEST(ComposePostTest, ZeroDiscoveryTimeIsUsedAsIs) {
  ItemFields item = LinkedItem();
  item.pub_date = Time{};
  item.discovered_at = Time{};
  EXPECT_EQ(MustCompose(item).rkey, "22222222222z5");
}

TEST(ComposePostTest, RetryKeepsKeyButNotCreationTime) {
  ItemFields item = LinkedItem();
  item.pub_date = Time{};
  Result<ComposedPost> first = ComposePost(item, kNow, nullptr);
  // Composed five minutes later, createdAt moves from 09:46:40 to 09:51:40. The key rests on the
  // discovery time and stays the same, so a retry names the same record.
  Result<ComposedPost> second = ComposePost(item, At(kNow.unix_seconds + 300), nullptr);
  // Both results are dereferenced below, so the test has to stop here if either failed.
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->rkey, second->rkey);
  EXPECT_NE(first->record.created_at, second->record.created_at);
}

TEST(ComposePostTest, CardDescription) {
  // With the first byte of a two-byte character these make 297 bytes, which is where the cut
  // falls; "..." then fills up the 300. The cut goes by bytes and may leave half a character
  // behind.
  const std::string a296(296, 'a');
  struct Case {
    const char* name;
    std::string description;
    std::string want;
  };
  // The first row is longer than 300 bytes as stored but not once its tags are gone, so it stays
  // whole. At 301 bytes, 297 are kept and the dots added.
  const Case cases[] = {
      {"cleaned 300 bytes stay", "<b>" + std::string(300, 'a') + "</b>", std::string(300, 'a')},
      {"301 bytes are cut", std::string(301, 'a'), std::string(297, 'a') + "..."},
      {"cut inside a character", a296 + "\xC3\xA9" + "bbbb", a296 + "\xC3..."},
      {"markup only", "<br/>\n<hr>", ""},
  };
  for (const Case& c : cases) {
    ItemFields item = LinkedItem();
    item.description = c.description;
    ComposedPost post = MustCompose(item);
    ASSERT_TRUE(post.record.embed.has_value()) << c.name;
    EXPECT_EQ(post.record.embed->external.description, c.want) << c.name;
  }
}

TEST(ComposePostTest, CutCharacterIsSentAsReplacement) {
  ItemFields item = LinkedItem();
  item.description = std::string(296, 'a') + "\xC3\xA9" + "bbbb";
  ComposedPost post = MustCompose(item);
  std::string body = CreateRecordBody("did:plc:x", post.record, post.rkey);
  EXPECT_NE(body.find(std::string(296, 'a') + "\\ufffd...\""), std::string::npos);
}

TEST(ComposePostTest, TitleIsSentAsStored) {
  ItemFields item = LinkedItem();
  // Holds markup, an entity and 418 bytes in all: unlike the description, the title is neither
  // stripped nor cut.
  item.title = "<b>Bold</b> &amp; " + std::string(400, 't');
  EXPECT_EQ(MustCompose(item).record.embed->external.title, item.title);
}

TEST(ComposePostTest, CardUriHasBlanksEncoded) {
  ItemFields item = LinkedItem();
  // The blank and the tab must come out as %20 and %09, while the rest of the address stays as it
  // is.
  item.link = "https://example.com/a b\tc";
  EXPECT_EQ(MustCompose(item).record.embed->external.uri, "https://example.com/a%20b%09c");
}

TEST(ComposePostTest, Thumbnail) {
  struct Case {
    const char* name;
    std::vector<std::string> image_urls;
    std::optional<pds::BlobRef> answer;
    std::vector<std::string> want_asked;
    bool want_thumb;
  };
  const pds::BlobRef blob{"blob", {"bafk"}, "image/png", 7};
  // The second row has a usable second image, yet just the first is asked for, and the card goes
  // out without a thumbnail. In the last row the fetcher is set but has nothing to fetch.
  const Case cases[] = {
      {"first image becomes the thumb", {"https://e.com/1.png"}, blob, {"https://e.com/1.png"}, true},
      {"failed first image is not retried with the second",
       {"https://e.com/1.png", "https://e.com/2.png"}, std::nullopt, {"https://e.com/1.png"}, false},
      {"no image urls", {}, blob, {}, false},
  };
  for (const Case& c : cases) {
    ItemFields item = LinkedItem();
    item.image_urls = c.image_urls;
    FakeThumbnails thumbs;
    thumbs.answer = c.answer;
    ComposedPost post = MustCompose(item, thumbs.Fetcher());
    EXPECT_EQ(thumbs.asked, c.want_asked) << c.name;
    // A failed fetch costs the thumbnail, not the card.
    ASSERT_TRUE(post.record.embed.has_value()) << c.name;
    EXPECT_EQ(post.record.embed->external.thumb.has_value(), c.want_thumb) << c.name;
  }
}

TEST(ComposePostTest, NoFetcherMeansNoThumb) {
  ItemFields item = LinkedItem();
  item.image_urls = {"https://e.com/1.png"};
  // A null fetcher becomes an empty std::function; calling it would throw, so the image URL must
  // be skipped even though the item has one.
  EXPECT_FALSE(MustCompose(item, nullptr).record.embed->external.thumb.has_value());
}

TEST(ComposePostTest, HackerNewsCard) {
  ItemFields item;
  item.guid = "hn-1";
  // This one field serves twice: the link is found in the raw HTML, inside the href, and the card
  // text is what remains once the tags are stripped.
  item.description = "<a href=\"https://news.ycombinator.com/item?id=42\">Comments</a>";
  ComposedPost post = MustCompose(item);
  ASSERT_TRUE(post.record.embed.has_value());
  EXPECT_EQ(post.record.embed->external.uri, "https://news.ycombinator.com/item?id=42");
  EXPECT_EQ(post.record.embed->external.description, "Comments");
}

}  // namespace
}  // namespace compose
