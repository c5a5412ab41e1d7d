// Row reading across the column types that different crawler versions use.

#include "store/scan.h"

#include <gtest/gtest.h>

#include "db/database.h"
#include "tests/support/pg.h"

namespace {

// GoogleTest builds a new fixture for every test and schema variant, so each case starts with its
// own tdb_ and db_. Rows go in through tdb_ and are read back through db_, which is a separate
// connection with its own session settings.
class ScanTest : public ::testing::TestWithParam<testsupport::SchemaVariant> {
 protected:
  ScanTest() : tdb_(GetParam()), db_(tdb_.conninfo(), db::PoolOptions{}) {}

  // The where text is pasted into the SQL as it stands. Ordering by id lets the tests address
  // items by insertion position. A failed query is recorded with EXPECT, since ASSERT cannot be
  // used in a function that returns a value, and the caller then gets an empty vector.
  std::vector<store::Item> Items(const std::string& where = "") {
    auto rows = db_.Query(std::string("SELECT ") + store::kItemColumns + " FROM items " + where +
                              " ORDER BY id",
                          {});
    EXPECT_TRUE(rows) << rows.error().message;
    return rows ? store::scanItems(*rows) : std::vector<store::Item>{};
  }
  std::vector<store::Feed> Feeds() {
    auto rows = db_.Query(std::string("SELECT ") + store::kFeedColumns + " FROM feeds ORDER BY url", {});
    EXPECT_TRUE(rows) << rows.error().message;
    return rows ? store::scanFeeds(*rows) : std::vector<store::Feed>{};
  }

  // Declared before db_ because db_'s initialiser reads its conninfo; in reverse, db_ is destroyed
  // first, before the database it points to.
  testsupport::TestDatabase tdb_;
  db::DB db_;
};

TEST_P(ScanTest, TimesAreUtcWithMicrosecondsWhateverTheSessionZone) {
  // The crawler's own session wrote in UTC; ours reads under another zone
  // and date style.
  tdb_.Run("ALTER DATABASE " + tdb_.name() + " SET TimeZone = 'America/New_York'");
  tdb_.Run("ALTER DATABASE " + tdb_.name() + " SET DateStyle = 'SQL, DMY'");
  // ALTER DATABASE ... SET only gives defaults to sessions that start later, so the writing
  // session sets its zone itself. Both statements go in one Run so that a timestamptz column takes
  // the zone-less literal as UTC.
  tdb_.Run("SET TimeZone = 'UTC'; INSERT INTO items (feed_url, guid, discovered_at, pub_date) "
           "VALUES ('f', 'g', '2024-05-06 07:08:09.123456', '2024-01-01 00:00:00')");
  auto items = Items();
  ASSERT_EQ(items.size(), 1u);
  // If the reader's settings leaked through, a timestamptz column would come out as 03:08:09, four
  // hours behind UTC in May, with the day written before the month.
  EXPECT_EQ(FormatRFC3339Nano(items[0].DiscoveredAt), "2024-05-06T07:08:09.123456Z");
  EXPECT_TRUE(items[0].PubDate.IsZero());  // read, not carried
}

// Nine rows go in and seven come back: a NULL discovered_at or feed_url drops the row, while a
// NULL guid keeps it with an empty GUID.
TEST_P(ScanTest, ConvertsNullableColumnsAndSkipsUnreadableRows) {
  tdb_.Run(R"(
    INSERT INTO items (feed_url, guid, title, discovered_at, enclosure_url, enclosure_type,
                       enclosure_length, image_urls, tags) VALUES
      ('f', 'full', 'T', now(), 'https://x/a.mp3', 'audio/mpeg', 42, '["https://x/i.png"]', '["a","b"]'),
      ('f', 'nolen', NULL, now(), 'https://x/b.mp3', NULL, NULL, '[]', NULL),
      ('f', 'noenc', NULL, now(), '', 'audio/mpeg', 7, NULL, '[]'),
      ('f', 'nullenc', NULL, now(), NULL, 'audio/mpeg', 7, NULL, NULL),
      ('f', 'nodisc', NULL, NULL, NULL, NULL, NULL, NULL, NULL),
      (NULL, 'nofeed', NULL, now(), NULL, NULL, NULL, NULL, NULL),
      ('f', NULL, NULL, now(), NULL, NULL, NULL, NULL, NULL);
  )");
  // A jsonb column refuses malformed text on insert, so 'not json' and the empty string can only
  // be tried on text columns. The jsonb variants use valid JSON of the wrong shape instead, under
  // the same guids, so the expectations below serve both.
  if (!GetParam().jsonb) {
    tdb_.Run(R"(INSERT INTO items (feed_url, guid, discovered_at, image_urls, tags) VALUES
      ('f', 'badjson', now(), 'not json', '{"a":1}'),
      ('f', 'emptytext', now(), '', '[1, "x"]'))");
  } else {
    tdb_.Run(R"(INSERT INTO items (feed_url, guid, discovered_at, image_urls, tags) VALUES
      ('f', 'badjson', now(), '"a string"', '{"a":1}'),
      ('f', 'emptytext', now(), 'null', '[1, "x"]'))");
  }
  auto items = Items();
  std::vector<std::string> guids;
  for (auto& i : items) guids.push_back(i.GUID);
  EXPECT_EQ(guids, (std::vector<std::string>{"full", "nolen", "noenc", "nullenc", "", "badjson", "emptytext"}));

  const store::Item& full = items[0];
  EXPECT_EQ(full.Title, "T");
  ASSERT_TRUE(full.Enclosure);
  EXPECT_EQ(full.Enclosure->URL, "https://x/a.mp3");
  EXPECT_EQ(full.Enclosure->Type, "audio/mpeg");
  EXPECT_EQ(full.Enclosure->Length, 42);
  EXPECT_EQ(full.ImageURLs, std::vector<std::string>{"https://x/i.png"});
  EXPECT_EQ(full.Tags, (std::vector<std::string>{"a", "b"}));

  // The URL alone decides whether there is an enclosure. Row 'nolen' has one, so its NULL length
  // and type become 0 and "", while 'noenc' and 'nullenc' have a type and length but no URL and
  // get none.
  ASSERT_TRUE(items[1].Enclosure);
  EXPECT_EQ(items[1].Enclosure->Length, 0);
  EXPECT_EQ(items[1].Enclosure->Type, "");
  EXPECT_FALSE(items[2].Enclosure);
  EXPECT_FALSE(items[3].Enclosure);
  // A list with one element that is not a string is dropped whole: '[1, "x"]' gives no tags rather
  // than just "x".
  for (size_t i = 1; i < items.size(); ++i) {
    EXPECT_TRUE(items[i].ImageURLs.empty()) << items[i].GUID;
    EXPECT_TRUE(items[i].Tags.empty()) << items[i].GUID;
  }
}

// The last four rows each have a NULL in one required column: status, domain_host, item_count and
// discovered_at in turn. Only the a.com and b.com rows are left.
TEST_P(ScanTest, ReadsFeedsAndSkipsRowsWithNullRequiredColumns) {
  tdb_.Run(R"(
    SET TimeZone = 'UTC';
    INSERT INTO feeds (url, title, discovered_at, status, domain_host, item_count, no_update,
                       publish_status, publish_account, last_checked_at) VALUES
      ('a.com/feed', 'A', '2024-05-06 07:08:09', 'pass', 'a.com', 3000000, 2, 'pass', 'a.test', now()),
      ('b.com/feed', NULL, now(), 'pass', 'b.com', 0, 0, NULL, NULL, NULL),
      ('c.com/nostatus', NULL, now(), NULL, 'c.com', 0, 0, NULL, NULL, NULL),
      ('d.com/nohost', NULL, now(), 'pass', NULL, 0, 0, NULL, NULL, NULL),
      ('e.com/nocount', NULL, now(), 'pass', 'e.com', NULL, 0, NULL, NULL, NULL),
      ('f.com/nodisc', NULL, NULL, 'pass', 'f.com', 1, 0, NULL, NULL, NULL);
  )");
  auto feeds = Feeds();
  ASSERT_EQ(feeds.size(), 2u);
  EXPECT_EQ(feeds[0].URL, "a.com/feed");
  EXPECT_EQ(feeds[0].Title, "A");
  EXPECT_EQ(feeds[0].ItemCount, 3000000);
  EXPECT_EQ(feeds[0].NoUpdate, 2);
  EXPECT_EQ(feeds[0].PublishAccount, "a.test");
  EXPECT_EQ(FormatRFC3339Nano(feeds[0].DiscoveredAt), "2024-05-06T07:08:09Z");
  // The row holds now() here, yet the field stays zero, so the column is selected but its value is
  // not passed on.
  EXPECT_TRUE(feeds[0].LastCheckedAt.IsZero());
  EXPECT_EQ(feeds[1].PublishStatus, "");
}

// Two variants switch all three flags together and two set the first apart from the others, so a
// reader that infers one column type from another would be caught.
INSTANTIATE_TEST_SUITE_P(
    ColumnTypes, ScanTest,
    ::testing::Values(testsupport::SchemaVariant{false, false, false},
                      testsupport::SchemaVariant{true, true, true},
                      testsupport::SchemaVariant{true, false, false},
                      testsupport::SchemaVariant{false, true, true}),
    [](const auto& info) {
      // GoogleTest needs unique suffixes of letters, digits and underscores; with all flags off
      // this gives "ts_text_int".
      return std::string(info.param.timestamptz ? "tz" : "ts") + (info.param.jsonb ? "_jsonb" : "_text") +
             (info.param.bigint ? "_bigint" : "_int");
    });

}  // namespace
