// One publish pass against the reference PDS, read back as a client would.

#include <gtest/gtest.h>

#include "images/fetch_upload.h"
#include "images/test_images.h"
#include "images/vips_init.h"
#include "publish/publish_loop.h"
#include "tests/e2e/refpds.h"
#include "tests/support/pg.h"
#include "tests/support/static_site.h"
#include "tests/support/stdout_capture.h"
#include "text/json_write.h"

namespace {


// Sets the pause to zero so that a pass does not sleep; the other timings keep their defaults.
publish::LoopTiming NoPause() {
  publish::LoopTiming t;
  t.pause = std::chrono::milliseconds(0);
  return t;
}

// Publishes two items, reads the posts back from the PDS, then wipes the database marks and
// publishes again to show that a second pass creates no duplicates.
TEST(PublishEndToEnd, ItemsBecomeValidPostsExactlyOnce) {
  ASSERT_TRUE(images::StartVips());
  const std::string png = images::testing::Save(images::testing::Solid(320, 200, {200, 30, 30}).get(), ".png");
  testsupport::StaticSite site;
  site.Put("/photo.png", "image/png", png);

  const pds::Publisher publisher = pds::NewPublisher(e2e::PdsUrl());
  const std::string handle = e2e::UniqueHandle("example");
  const pds::PDSSession account = e2e::MakeAccount(publisher, handle, "feed-pass");

  testsupport::TestDatabase tdb;
  db::DB database(tdb.conninfo(), db::PoolOptions{});
  store::Store store(database, "test");
  tdb.Run("INSERT INTO feeds (url, publish_status, publish_account) VALUES ('example.com/technology', 'pass', '" +
          handle + "')");
  // The timestamps carry no zone, so the session is set to UTC before they are written. The first
  // item has everything a post can use; the second has no guid, images or tags and a blank in its
  // link.
  tdb.Run("SET TimeZone = 'UTC'; INSERT INTO items (feed_url, guid, title, link, description, discovered_at, pub_date, image_urls, tags) VALUES "
          "('example.com/technology', 'item-42', 'A <new> chip', 'https://example.com/technology/chip', "
          " '<p>The <b>new</b> chip &amp; more.</p>', '2024-05-06 07:08:09.123456', '2024-05-06 07:00:00', "
          " '[\"" + site.Url("/photo.png") + "\"]', '[\"open source\", \"Chips\", \"café culture\"]'), "
          "('example.com/technology', NULL, 'No guid', 'https://example.com/technology/no guid', 'plain', "
          " '2024-05-07 00:00:00', '2024-05-07 00:00:00', NULL, NULL)");

  publish::PublishLoop loop(store, publisher, "feed-pass", images::fetchAndUploadImage, NoPause());
  {
    testsupport::StdoutCapture out;
    loop.publishPendingItems();
    // The loop prints problems to stdout, so this single line also says that neither item reported
    // one.
    EXPECT_EQ(out.Lines(), std::vector<std::string>{"Publish loop: checking 1 feeds"});
  }
  EXPECT_EQ(*store.GetUnpublishedItemCount("example.com/technology"), 0);

  auto list = e2e::Query("com.atproto.repo.listRecords?repo=" + account.DID +
                         "&collection=app.bsky.feed.post&limit=100");
  ASSERT_EQ(list["records"].size(), 2u) << list.dump();
  nlohmann::json tagged;
  // The item without tags is posted with empty text, so the post that has text is the tagged one.
  // This does not depend on the order in which the PDS lists them.
  for (auto& r : list["records"]) {
    if (r["value"]["text"] != "") tagged = r;
  }
  ASSERT_FALSE(tagged.is_null()) << list.dump();
  // The key is a fixed literal although the account is new on each run, so it has to be computed
  // from the item's stored data and not from the clock or the DID. The second pass below relies on
  // that.
  EXPECT_TRUE(tagged["uri"].get<std::string>().ends_with("/app.bsky.feed.post/3krsixpamo2z5")) << tagged["uri"];
  EXPECT_EQ(tdb.Scalar("SELECT published_uri FROM items WHERE guid = 'item-42'"), tagged["uri"].get<std::string>());

  const nlohmann::json& post = tagged["value"];
  // Each tag becomes one camel-case word: "open source" turns into #openSource and "Chips" into
  // #chips.
  EXPECT_EQ(post["text"], "#openSource #chips #caféCulture");
  ASSERT_EQ(post["facets"].size(), 3u);
  EXPECT_EQ(post["facets"][2]["features"][0]["tag"], "caféCulture");
  // Facet offsets count UTF-8 bytes, not characters. "#openSource " takes 12 bytes and "#chips "
  // 7, so the third tag starts at 19; "#caféCulture" has 12 characters but 13 bytes because of the
  // é, so it ends at 32.
  EXPECT_EQ(post["facets"][2]["index"]["byteStart"], 19);
  EXPECT_EQ(post["facets"][2]["index"]["byteEnd"], 32);
  const nlohmann::json& card = post["embed"]["external"];
  EXPECT_EQ(card["uri"], "https://example.com/technology/chip");
  EXPECT_EQ(card["title"], "A <new> chip");
  EXPECT_EQ(card["description"], "The new chip & more.");
  EXPECT_EQ(card["thumb"]["mimeType"], "image/png");
  // The thumbnail has the size of the served file, so this small image was uploaded without being
  // encoded again.
  EXPECT_EQ(card["thumb"]["size"], static_cast<int64_t>(png.size()));
  // The store carries no publication time, so the post is dated now.
  const std::string created = post["createdAt"];
  // Twenty characters is the RFC 3339 form in whole seconds with a Z, such as
  // 2024-05-06T07:08:09Z.
  EXPECT_EQ(created.size(), 20u);
  // Only the year is compared, as the clock has moved on since the post was made.
  EXPECT_EQ(created.substr(0, 4), FormatRFC3339(Time::Now()).substr(0, 4));

  // The PDS judges the stored record valid: the same value, posted again under
  // another key with validation asked for, passes.
  net::Request again;
  again.method = "POST";
  again.url = e2e::PdsUrl() + "/xrpc/com.atproto.repo.createRecord";
  again.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + account.AccessJwt}};
  // No rkey is given, so the PDS chooses a new key and this copy stands beside the original. It
  // adds a third record to the collection, which the last count has to include.
  again.body = text::WriteJson(nlohmann::json{{"repo", account.DID}, {"collection", "app.bsky.feed.post"},
                                              {"validate", true}, {"record", post}});
  auto answer = net::HttpClient().Do(again);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200) << answer->body;
  EXPECT_EQ(nlohmann::json::parse(answer->body, nullptr, false)["validationStatus"], "valid") << answer->body;

  // A mark that was lost: the next pass finds the posts by their keys and
  // posts nothing twice.
  tdb.Run("UPDATE items SET published_at = NULL, published_uri = NULL");
  {
    testsupport::StdoutCapture out;
    // Both items are pending again here while their posts still exist on the PDS.
    loop.publishPendingItems();
    EXPECT_EQ(out.Lines(), std::vector<std::string>{"Publish loop: checking 1 feeds"});
  }
  EXPECT_EQ(*store.GetUnpublishedItemCount("example.com/technology"), 0);
  // The mark is restored with the URI of the first post, not with that of a new one.
  EXPECT_EQ(tdb.Scalar("SELECT published_uri FROM items WHERE guid = 'item-42'"), tagged["uri"].get<std::string>());
  auto after = e2e::Query("com.atproto.repo.listRecords?repo=" + account.DID + "&collection=app.bsky.feed.post&limit=100");
  EXPECT_EQ(after["records"].size(), 3u);  // the two posts and the validation copy
}

// One item with extreme content must still end up as a single post within the limits, with the
// unusable parts shortened or dropped rather than the whole item refused.
TEST(PublishEndToEnd, HostileItemsArePostedValidOrLeftPending) {
  const pds::Publisher publisher = pds::NewPublisher(e2e::PdsUrl());
  const std::string handle = e2e::UniqueHandle("hostile");
  const pds::PDSSession account = e2e::MakeAccount(publisher, handle, "feed-pass");
  testsupport::TestDatabase tdb;
  db::DB database(tdb.conninfo(), db::PoolOptions{});
  store::Store store(database, "test");
  // In the item below, each repeated piece of the description takes 44 bytes in UTF-8, so 60000 of
  // them make about 2.6 MB. The 5000 tags fall into five kinds of 1000 each, chosen by i % 5.
  tdb.Run("INSERT INTO feeds (url, publish_status, publish_account) VALUES ('h.com/feed', 'pass', '" + handle + "')");
  // Megabytes of markup, thousands of tags (long, emoji, joined, empty,
  // duplicate), a card link with blanks, image URLs of other schemes.
  tdb.Run(R"(INSERT INTO items (feed_url, guid, title, link, description, image_urls, tags)
    SELECT 'h.com/feed', 'big', repeat('<b>T</b>', 1000), 'https://h.com/a b/' || repeat('x', 300),
           repeat('<div><span class="x">caf' || chr(233) || ' &amp; ' || chr(128512) || '</span>', 60000),
           '["file:///etc/passwd", "ftp://h.com/x.png"]',
           (SELECT json_agg(t)::text FROM (
              SELECT CASE WHEN i % 5 = 0 THEN repeat('long', 40)
                          WHEN i % 5 = 1 THEN chr(128104) || chr(8205) || chr(128105) || ' tag ' || i
                          WHEN i % 5 = 2 THEN ''
                          WHEN i % 5 = 3 THEN 'Same Tag'
                          ELSE 'word' || i END AS t
              FROM generate_series(1, 5000) AS i) tags))");
  publish::PublishLoop loop(store, publisher, "feed-pass", images::fetchAndUploadImage, NoPause());
  testsupport::StdoutCapture out;
  loop.publishPendingItems();
  EXPECT_EQ(out.Lines(), std::vector<std::string>{"Publish loop: checking 1 feeds"});
  auto list = e2e::Query("com.atproto.repo.listRecords?repo=" + account.DID + "&collection=app.bsky.feed.post");
  ASSERT_EQ(list["records"].size(), 1u);
  const nlohmann::json& post = list["records"][0]["value"];
  // size() counts bytes, so this bounds the encoded length and not the number of characters.
  EXPECT_LE(post["text"].get<std::string>().size(), 3000u);
  // Cut at 300 bytes; a cut inside a character comes back as U+FFFD, which
  // can make the stored text a few bytes longer.
  EXPECT_TRUE(post["embed"]["external"]["description"].get<std::string>().ends_with("..."));
  // A cut inside a four-byte character leaves at most three stray bytes. Each turns into a U+FFFD
  // of three bytes and so adds two: 300 + 3 * 2 = 306.
  EXPECT_LE(post["embed"]["external"]["description"].get<std::string>().size(), 306u);
  EXPECT_EQ(post["embed"]["external"]["uri"].get<std::string>().find(' '), std::string::npos);
  // Neither image URL is http or https, so the card is posted without a thumbnail and the item
  // still counts as published.
  EXPECT_FALSE(post["embed"]["external"].contains("thumb"));
  EXPECT_EQ(*store.GetUnpublishedItemCount("h.com/feed"), 0);
}

// A failed login must be reported once and leave the item pending, so that a later pass with the
// right password can still publish it.
TEST(PublishEndToEnd, WrongPasswordPublishesNothing) {
  const pds::Publisher publisher = pds::NewPublisher(e2e::PdsUrl());
  const std::string handle = e2e::UniqueHandle("wrongpw");
  e2e::MakeAccount(publisher, handle, "right-pass");
  testsupport::TestDatabase tdb;
  db::DB database(tdb.conninfo(), db::PoolOptions{});
  store::Store store(database, "test");
  tdb.Run("INSERT INTO feeds (url, publish_status, publish_account) VALUES ('x.com/feed', 'pass', '" + handle + "')");
  tdb.Run("INSERT INTO items (feed_url, guid, link) VALUES ('x.com/feed', 'g', 'https://x.com/1')");
  // The item has no image_urls, so an empty value stands in place of the image uploader.
  publish::PublishLoop loop(store, publisher, "wrong-pass", {}, NoPause());
  testsupport::StdoutCapture out;
  loop.publishPendingItems();
  auto lines = out.Lines();
  // ASSERT guards the access to lines[1] below. The first line is the loop's usual count of feeds,
  // the second the login error.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("Publish: auth failed for " + handle + ": auth failed: 401 Unauthorized - ", 0), 0u) << lines[1];
  EXPECT_EQ(*store.GetUnpublishedItemCount("x.com/feed"), 1);
}

}  // namespace
