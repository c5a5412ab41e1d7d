/*
 * Runs the store against a real PostgreSQL test database. Each test inserts rows with plain SQL
 * through tdb_, calls the store, and checks either the returned records or the stored columns.
 * Rows that should be left out sit beside those that should be found, so a filter that is too wide
 * shows up as a wrong size. The last test closes the pool first to see how errors come back.
 */
#include "store/store.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/support/pg.h"

namespace {

// The members depend on one another in declaration order: db_ connects with tdb_'s conninfo and
// store_ keeps a reference to db_. Moving one would use an object before it is built.
class StoreTest : public ::testing::Test {
 protected:
  StoreTest() : db_(tdb_.conninfo(), db::PoolOptions{}), store_(db_, "feeds.test") {}

  // Replaces NULL with '<null>' so that a cleared account can be told from an empty string. Both
  // arguments are pasted into the SQL, so they must be plain literals without quotes.
  std::string Column(const std::string& col, const std::string& url) {
    return tdb_.Scalar("SELECT coalesce(" + col + ", '<null>') FROM feeds WHERE url = '" + url + "'");
  }

  testsupport::TestDatabase tdb_;
  db::DB db_;
  store::Store store_;
};

TEST_F(StoreTest, SetPublishStatusNormalisesAndDerives) {
  tdb_.Run(R"(INSERT INTO feeds (url, publish_account) VALUES
    ('example.com/technology', NULL),
    ('https://www.example.com/raw', 'kept.test'),
    ('other.com/feed', 'old.test'),
    ('co.uk', NULL))");

  // The cases run in order on the same rows. The first one for other.com/feed wipes 'old.test' to
  // NULL, and the next stores 'given.test' over it.
  struct Case {
    std::string url, status, account, stored_url, want_status, want_account;
  } cases[] = {
      {"https://www.example.com/technology", "pass", "", "example.com/technology", "pass", "example-technology.feeds.test"},
      {"other.com/feed", "skip", "", "other.com/feed", "skip", "<null>"},
      {"other.com/feed", "hold", "given.test", "other.com/feed", "hold", "given.test"},
      {"co.uk", "pass", "", "co.uk", "pass", ".feeds.test"},
      // A stored URL that still has a scheme is never matched.
      {"https://www.example.com/raw", "skip", "", "https://www.example.com/raw", "hold", "kept.test"},
  };
  // The insert sets no publish_status, so the "hold" expected for the unmatched raw URL is the
  // column's default, a sign that the row was not touched.
  for (const Case& c : cases) {
    ASSERT_TRUE(store_.SetPublishStatus(c.url, c.status, c.account)) << c.url;
    EXPECT_EQ(Column("publish_status", c.stored_url), c.want_status) << c.url;
    EXPECT_EQ(Column("publish_account", c.stored_url), c.want_account) << c.url;
  }
  EXPECT_TRUE(store_.SetPublishStatus("no.such/feed", "pass", ""));
}

// Seven of the nine rows qualify. 'done' has the oldest date of feed f but is already published,
// and 'x' belongs to another feed. The rows go in out of date order, so the order checked below
// can only come from the query.
TEST_F(StoreTest, UnpublishedItemsOldestFirstWithUndatedLast) {
  tdb_.Run(R"(INSERT INTO items (feed_url, guid, pub_date, published_at) VALUES
    ('f', 'g5', '2024-01-05', NULL), ('f', 'gnull', NULL, NULL), ('f', 'g1', '2024-01-01', NULL),
    ('f', 'g7', '2024-01-07', NULL), ('f', 'g3', '2024-01-03', NULL), ('f', 'g2', '2024-01-02', NULL),
    ('f', 'g4', '2024-01-04', NULL), ('f', 'done', '2023-01-01', now()), ('other', 'x', '2020-01-01', NULL))");
  // The limit applies after sorting: five of the seven are kept, and g7 and the undated item are
  // cut.
  auto five = store_.GetUnpublishedItems("f", 5);
  ASSERT_FALSE(five.error);
  std::vector<std::string> guids;
  for (auto& i : five.records) guids.push_back(i.GUID);
  EXPECT_EQ(guids, (std::vector<std::string>{"g1", "g2", "g3", "g4", "g5"}));

  auto all = store_.GetUnpublishedItems("f", 50);
  ASSERT_EQ(all.records.size(), 7u);
  EXPECT_EQ(all.records.back().GUID, "gnull");

  EXPECT_EQ(*store_.GetUnpublishedItemCount("f"), 7);
  EXPECT_EQ(*store_.GetUnpublishedItemCount("nothing"), 0);

  // The store does not check the limit itself; the server's own message and SQLSTATE reach the
  // caller.
  auto negative = store_.GetUnpublishedItems("f", -1);
  ASSERT_TRUE(negative.error);
  EXPECT_EQ(negative.error->message, "ERROR: LIMIT must not be negative (SQLSTATE 2201W)");
}

// Each row left out fails one condition: 'empty' has no items, 'broken' has a failing status, and
// 'on' and 'off' are not on hold. The insert omits discovered_at and domain_host, which scanFeeds
// requires, so the test tables must fill them in.
TEST_F(StoreTest, CandidatesAndStatusListings) {
  tdb_.Run(R"(INSERT INTO feeds (url, status, publish_status, item_count) VALUES
    ('small', 'pass', 'hold', 1), ('big', 'pass', 'hold', 99), ('empty', 'pass', 'hold', 0),
    ('broken', 'fail', 'hold', 50), ('on', 'pass', 'pass', 10), ('off', 'pass', 'skip', 10))");
  auto c = store_.GetPublishCandidates(10);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->size(), 2u);
  EXPECT_EQ((*c)[0].URL, "big");
  EXPECT_EQ((*c)[1].URL, "small");
  EXPECT_TRUE(store_.GetPublishCandidates(0)->empty());
  EXPECT_FALSE(store_.GetPublishCandidates(-1));

  // The argument is matched against publish_status, not status: five feeds have status 'pass', but
  // only 'on' is publishing.
  auto pass = store_.GetFeedsByPublishStatus("pass");
  ASSERT_TRUE(pass);
  ASSERT_EQ(pass->size(), 1u);
  EXPECT_EQ((*pass)[0].URL, "on");
}

TEST_F(StoreTest, PublishingFeedsNeedAnAccount) {
  tdb_.Run(R"(INSERT INTO feeds (url, publish_status, publish_account) VALUES
    ('a', 'pass', 'a.test'), ('b', 'pass', NULL), ('c', 'skip', 'c.test'))");
  auto feeds = store_.GetPublishingFeeds();
  ASSERT_TRUE(feeds);
  ASSERT_EQ(feeds->size(), 1u);
  EXPECT_EQ((*feeds)[0].URL, "a");
  EXPECT_EQ((*feeds)[0].Account, "a.test");
}

// Follows an item from lookup to marking, first by guid and then by link.
TEST_F(StoreTest, GetItemByGUIDAndMarkPublished) {
  tdb_.Run(R"(INSERT INTO items (feed_url, guid, link) VALUES
    ('f', 'g', 'https://x/1'), ('f', NULL, 'https://x/2'), ('f', NULL, 'https://x/3'))");
  auto missing = store_.GetItemByGUID("f", "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "item not found");

  auto item = store_.GetItemByGUID("f", "g");
  ASSERT_TRUE(item);
  ASSERT_TRUE(store_.MarkItemPublished(*item, "at://did/app.bsky.feed.post/k1"));
  // One query checks both columns, since the filter finds the row only once published_at is set.
  EXPECT_EQ(tdb_.Scalar("SELECT published_uri FROM items WHERE guid = 'g' AND published_at IS NOT NULL"),
            "at://did/app.bsky.feed.post/k1");

  // An item without a guid is marked by its link, and only that one.
  auto pending = store_.GetUnpublishedItems("f", 10);
  // Neither remaining item has a pub_date, so the database may return them in either order. The
  // checks below therefore compare with pending.records[1] instead of naming a link.
  ASSERT_EQ(pending.records.size(), 2u);
  ASSERT_TRUE(store_.MarkItemPublished(pending.records[0], "at://did/app.bsky.feed.post/k2"));
  EXPECT_EQ(*store_.GetUnpublishedItemCount("f"), 1);
  EXPECT_EQ(store_.GetUnpublishedItems("f", 10).records[0].Link, pending.records[1].Link);

  // No row has this guid, so the update changes nothing and still succeeds.
  store::Item ghost;
  ghost.FeedURL = "f";
  ghost.GUID = "ghost";
  EXPECT_TRUE(store_.MarkItemPublished(ghost, "at://x"));
}

// 'a.com/feed' is listed although its status is 'skip', because only the account matters. An empty
// account and a NULL one are both left out.
TEST_F(StoreTest, ProfileSourcesAreFeedsWithAnAccount) {
  tdb_.Run(R"(INSERT INTO feeds (url, title, description, site_url, domain_host, publish_status, publish_account) VALUES
    ('a.com/feed', 'A', '<p>d</p>', 'https://a.com', 'a.com', 'skip', 'a.test'),
    ('b.com/feed', NULL, NULL, NULL, NULL, 'pass', 'b.test'),
    ('c.com/feed', 'C', NULL, NULL, 'c.com', 'pass', ''),
    ('d.com/feed', 'D', NULL, NULL, 'd.com', 'pass', NULL))");
  auto sources = store_.GetProfileSources();
  ASSERT_TRUE(sources);
  ASSERT_EQ(sources->size(), 2u);
  // The query has no ORDER BY, so the sort gives the indexes below a fixed meaning.
  std::sort(sources->begin(), sources->end(), [](auto& x, auto& y) { return x.URL < y.URL; });
  EXPECT_EQ((*sources)[0].Account, "a.test");
  EXPECT_EQ((*sources)[0].Description, "<p>d</p>");
  EXPECT_EQ((*sources)[0].SiteURL, "https://a.com");
  EXPECT_EQ((*sources)[0].SourceHost, "a.com");
  EXPECT_EQ((*sources)[1].Title, "");
  EXPECT_EQ((*sources)[1].SourceHost, "");
}

TEST_F(StoreTest, ResetAllPublishingTwice) {
  tdb_.Run(R"(INSERT INTO feeds (url, publish_status, publish_account) VALUES
    ('a', 'pass', 'a.test'), ('b', 'skip', NULL), ('c', NULL, 'c.test'), ('d', 'hold', NULL))");
  tdb_.Run(R"(INSERT INTO items (feed_url, guid, published_at, published_uri) VALUES
    ('a', '1', now(), 'at://x/1'), ('a', '2', NULL, NULL))");
  auto first = store_.ResetAllPublishing();
  ASSERT_TRUE(first);
  // Accounts are cleared on 'a' and 'c'. The status is set on 'a', 'b' and 'd', while 'c' has none
  // and keeps its NULL.
  EXPECT_EQ(first->accounts_cleared, 2);
  EXPECT_EQ(first->items_cleared, 1);
  EXPECT_EQ(first->status_reset, 3);
  EXPECT_EQ(Column("publish_status", "c"), "<null>");
  EXPECT_EQ(tdb_.Scalar("SELECT published_uri FROM items WHERE guid = '1'"), "at://x/1");

  // Nothing is left to clear the second time, but the three feeds now on "hold" are matched and
  // counted again.
  auto second = store_.ResetAllPublishing();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->accounts_cleared, 0);
  EXPECT_EQ(second->items_cleared, 0);
  EXPECT_EQ(second->status_reset, 3);
}

// Closing the pool makes every call fail before it reaches the server. Most results are false on
// failure, whereas GetUnpublishedItems reports through the error member of its listing.
TEST_F(StoreTest, ReportsDatabaseFailures) {
  db_.Close();
  EXPECT_FALSE(store_.SetPublishStatus("a", "pass", "x"));
  EXPECT_FALSE(store_.GetFeedsByPublishStatus("pass"));
  auto count = store_.GetUnpublishedItemCount("f");
  ASSERT_FALSE(count);
  EXPECT_EQ(count.error().message, "closed pool");
  EXPECT_TRUE(store_.GetUnpublishedItems("f", 5).error);
  EXPECT_FALSE(store_.ResetAllPublishing());
}

}  // namespace
