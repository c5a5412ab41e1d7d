/*
 * Runs single publish passes against a real test database and a fake PDS, then checks the log
 * lines, the requests sent and the rows left behind. The fixture starts with a PDS that accepts
 * logins and posts, and tests override single answers or alter tables to provoke failures.
 * Sleeping is replaced by recording, so the pauses can be counted without waiting. Requests and
 * pauses add up over a whole test, so what is expected after a second run includes the first.
 */
#include "publish/publish_loop.h"

#include <unistd.h>

#include <cstdio>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "compose/rkey.h"
#include "tests/support/fake_pds.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/pg.h"

namespace publish {
namespace {

using namespace std::chrono_literals;
using testsupport::FakePds;
using testsupport::RecordedRequest;
using testsupport::Reply;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

constexpr char kLoginPath[] = "/xrpc/com.atproto.server.createSession";
constexpr char kCreatePath[] = "/xrpc/com.atproto.repo.createRecord";
constexpr char kGetPath[] = "/xrpc/com.atproto.repo.getRecord";
constexpr char kPostedURI[] = "at://did:plc:feed/app.bsky.feed.post/posted";
// Sent back as the login's error body; the expected log line is built from the same text, because
// the logged cause carries the body unchanged.
constexpr char kBadLogin[] = R"({"error":"AuthenticationRequired","message":"Invalid identifier or password"})";

Reply Answer(int status, std::string body) { return testsupport::JsonReply(status, std::move(body)); }

using testsupport::StdoutCapture;

class PublishLoopTest : public ::testing::Test {
 protected:
  // The default answers let logins and posts succeed; a test that answers the same path again
  // replaces them.
  PublishLoopTest() : db_(tdb_.conninfo(), db::PoolOptions{}), store_(db_, "feeds.test") {
    fake_.Answer(kLoginPath, Answer(200, R"({"did":"did:plc:feed","handle":"h","accessJwt":"tok","refreshJwt":"r"})"));
    fake_.Answer(kCreatePath, Answer(200, std::string(R"({"uri":")") + kPostedURI + R"(","cid":"c"})"));
    // Notes the length of the pause and how many posts had been sent when it began, which shows
    // whether a pause follows a post or a failure.
    timing_.time.sleep = [this](Clock::duration d) {
      pauses_.push_back(d);
      posts_at_pause_.push_back(Requests(kCreatePath).size());
    };
  }

  // One publish run; the lines it wrote.
  std::vector<std::string> Run() {
    // A new loop for each run, so whatever a second run knows must come from the database. The
    // test calls the single run directly because StartPublishLoop never returns.
    PublishLoop loop(store_, publisher_, "feed-pw", ThumbnailUploader{}, timing_);
    StdoutCapture capture;
    loop.publishPendingItems();
    return capture.Lines();
  }

  // Keeps the order in which the requests arrived, which lets tests pick out a post by its
  // position.
  std::vector<RecordedRequest> Requests(const std::string& path) const {
    std::vector<RecordedRequest> out;
    for (RecordedRequest& r : fake_.requests()) {
      if (r.path == path) out.push_back(std::move(r));
    }
    return out;
  }

  // The card titles of the posts sent, in order (tests title items by GUID).
  std::vector<std::string> Posted() const {
    std::vector<std::string> titles;
    for (const RecordedRequest& r : Requests(kCreatePath)) {
      titles.push_back(nlohmann::json::parse(r.body)["record"]["embed"]["external"]["title"]);
    }
    return titles;
  }

  // The published_uri of a published item, "-" while unpublished.
  std::string Published(const std::string& title) const {
    // Looks items up by title, not GUID, because some tests set the GUID to NULL.
    return tdb_.Scalar("SELECT CASE WHEN published_at IS NULL THEN '-' ELSE published_uri END "
                       "FROM items WHERE title = '" + title + "'");
  }

  // Items of feed "f" titled by their GUID, dated day N of 2024 by their
  // list position; link defaults to one per GUID.
  void AddItems(const std::string& feed, const std::vector<std::string>& guids) {
    for (const std::string& g : guids) {
      // day_ goes up before use and is not reset between calls: the first item is dated
      // 2024-01-02, the next 2024-01-03, so items added later are newer.
      tdb_.Run("INSERT INTO items (feed_url, guid, title, link, pub_date) VALUES ('" + feed + "', '" +
               g + "', '" + g + "', 'https://example.com/" + g + "', '2024-01-01'::timestamp + interval '" +
               std::to_string(++day_) + " days')");
    }
  }

  // The declaration order matters: db_ needs the connection info of tdb_, store_ needs db_, and
  // publisher_ needs the address of fake_.
  testsupport::TestDatabase tdb_;
  db::DB db_;
  store::Store store_;
  FakePds fake_;
  pds::Publisher publisher_{fake_.url(), net::HttpClient(pds::XrpcClientOptions(5s))};
  LoopTiming timing_;
  std::vector<Clock::duration> pauses_;
  std::vector<size_t> posts_at_pause_;  // posts sent when each pause began
  int day_ = 0;
};

// Covers three ways for a feed to stay out of the listing: status "pass" without an account,
// "hold" and "skip". Each feed has a pending item, so the silence comes from the feed and not from
// a lack of items. With no feed listed, the run returns before its "checking" line.
TEST_F(PublishLoopTest, NoPublishingFeedWritesNothing) {
  tdb_.Run(R"(INSERT INTO feeds (url, publish_status, publish_account) VALUES
    ('on-no-account', 'pass', NULL), ('held', 'hold', 'held.feeds.test'), ('denied', 'skip', 'd.feeds.test'))");
  AddItems("on-no-account", {"a1"});
  AddItems("held", {"h1"});
  AddItems("denied", {"d1"});
  EXPECT_THAT(Run(), ElementsAre());
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(PublishLoopTest, FeedWithNothingPendingGetsNoLogin) {
  tdb_.Run("INSERT INTO feeds (url, publish_status, publish_account) VALUES ('f', 'pass', 'f.feeds.test')");
  AddItems("f", {"g1"});
  // Without a WHERE clause this marks every item, so the feed is still listed and counted but has
  // nothing to send.
  tdb_.Run("UPDATE items SET published_at = now(), published_uri = 'at://old'");
  EXPECT_THAT(Run(), ElementsAre("Publish loop: checking 1 feeds"));
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(PublishLoopTest, SevenItemsGoOutFiveThenTwo) {
  tdb_.Run("INSERT INTO feeds (url, publish_status, publish_account) VALUES ('f', 'pass', 'f.feeds.test')");
  AddItems("f", {"g1", "g2", "g3", "g4", "g5", "g6", "g7"});
  // Stored out of date order: the oldest go first all the same.
  tdb_.Run("UPDATE items SET pub_date = pub_date - interval '30 days' WHERE guid IN ('g6', 'g7')");

  EXPECT_THAT(Run(), ElementsAre("Publish loop: checking 1 feeds"));
  // The items are dated 2 to 8 January; moving g6 and g7 back 30 days makes them 8 and 9 December,
  // ahead of g1. The limit of five then leaves g4 and g5 for the next run.
  EXPECT_THAT(Posted(), ElementsAre("g6", "g7", "g1", "g2", "g3"));
  for (const char* g : {"g6", "g7", "g1", "g2", "g3"}) EXPECT_EQ(Published(g), kPostedURI) << g;
  EXPECT_EQ(Published("g4"), "-");
  // Five posts give five pauses: the last post of a run is followed by one too.
  EXPECT_EQ(pauses_, std::vector<Clock::duration>(5, std::chrono::milliseconds(1100)));

  std::vector<RecordedRequest> logins = Requests(kLoginPath);
  // One login serves the feed's five posts, and its accessJwt is the bearer token they carry.
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].body, R"({"identifier":"f.feeds.test","password":"feed-pw"})");
  for (const RecordedRequest& r : Requests(kCreatePath)) EXPECT_EQ(r.Header("Authorization"), "Bearer tok");

  EXPECT_THAT(Run(), ElementsAre("Publish loop: checking 1 feeds"));
  EXPECT_THAT(Posted(), ElementsAre("g6", "g7", "g1", "g2", "g3", "g4", "g5"));
  EXPECT_EQ(Published("g5"), kPostedURI);
  // Five pauses from the first run and two from the second; the second run also logs in anew.
  EXPECT_EQ(pauses_.size(), 7u);
  EXPECT_EQ(Requests(kLoginPath).size(), 2u);

  Run();
  EXPECT_EQ(Requests(kLoginPath).size(), 2u) << "nothing left, no login";
}

// Feed "empty" has an empty account, not a NULL one, so it is listed and a login is tried with an
// empty identifier. Feed "idle" counts among the 3 but has no items, so it causes neither a login
// nor a line.
TEST_F(PublishLoopTest, FailedLoginIsOneLinePerFeedWithPendingItems) {
  fake_.Answer(kLoginPath, Answer(401, kBadLogin));
  tdb_.Run(R"(INSERT INTO feeds (url, publish_status, publish_account) VALUES
    ('a', 'pass', 'a.feeds.test'), ('empty', 'pass', ''), ('idle', 'pass', 'idle.feeds.test'))");
  AddItems("a", {"a1", "a2"});
  AddItems("empty", {"e1"});
  const std::string cause = std::string("auth failed: 401 Unauthorized - ") + kBadLogin;
  // The second run repeats the same lines, because a failed login is not remembered: two feeds
  // over two runs make the four logins checked below.
  for (int run = 0; run < 2; ++run) {
    std::vector<std::string> lines = Run();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Publish loop: checking 3 feeds");
    lines.erase(lines.begin());
    // The two lines are matched in either order, as the test does not fix which feed comes first.
    EXPECT_THAT(lines, UnorderedElementsAre("Publish: auth failed for a.feeds.test: " + cause,
                                            "Publish: auth failed for : " + cause));
  }
  std::vector<std::string> identifiers;
  for (const RecordedRequest& r : Requests(kLoginPath)) {
    identifiers.push_back(nlohmann::json::parse(r.body)["identifier"]);
  }
  EXPECT_THAT(identifiers, UnorderedElementsAre("a.feeds.test", "", "a.feeds.test", ""));
  EXPECT_TRUE(Requests(kCreatePath).empty());
  EXPECT_TRUE(pauses_.empty());
  EXPECT_EQ(Published("a1"), "-");
}

// Mixes two failures with two successes in one feed: "nothing" fails before a request is sent,
// while g3 is posted but its mark is refused. The items after each failure must still go out.
TEST_F(PublishLoopTest, ItemFailuresAreLoggedAndPausedAfterEachPost) {
  tdb_.Run("INSERT INTO feeds (url, publish_status, publish_account) VALUES ('f', 'pass', 'f.feeds.test')");
  AddItems("f", {"g1", "nothing", "g3", "g4"});
  // Neither GUID nor link: it can never be published.
  tdb_.Run("UPDATE items SET guid = NULL, link = NULL WHERE title = 'nothing'");
  // The trigger raises an error just when g3 gets a published_at, so the post itself succeeds and
  // the store's update is what fails.
  tdb_.Run(R"(CREATE FUNCTION refuse_mark() RETURNS trigger AS $$
    BEGIN
      IF NEW.guid = 'g3' AND NEW.published_at IS NOT NULL THEN RAISE EXCEPTION 'mark refused'; END IF;
      RETURN NEW;
    END $$ LANGUAGE plpgsql;
    CREATE TRIGGER refuse_mark BEFORE UPDATE ON items FOR EACH ROW EXECUTE FUNCTION refuse_mark())");

  // Nothing stands between "publish" and the colon in the second line, because the NULL GUID reads
  // as empty text.
  const std::vector<std::string> want = {
      "Publish loop: checking 1 feeds",
      "Publish: failed to publish : item has no GUID or link, cannot publish",
      "Publish: failed to mark published g3: ERROR: mark refused (SQLSTATE P0001)",
  };
  EXPECT_EQ(Run(), want);
  EXPECT_THAT(Posted(), ElementsAre("g1", "g3", "g4"));
  EXPECT_THAT(posts_at_pause_, ElementsAre(1, 2, 3)) << "a pause after each post, none after the failure";
  EXPECT_EQ(Published("g1"), kPostedURI);
  EXPECT_EQ(Published("g3"), "-");
  EXPECT_EQ(Published("g4"), kPostedURI);

  // Both are offered again; g3 under the same key.
  EXPECT_EQ(Run(), want);
  std::vector<RecordedRequest> posts = Requests(kCreatePath);
  // Three posts from the first run and one from the second. Positions 1 and 3 both hold g3, and
  // equal keys mean the repeat aims at the same record instead of a new one.
  ASSERT_EQ(posts.size(), 4u);
  EXPECT_EQ(nlohmann::json::parse(posts[3].body)["rkey"], nlohmann::json::parse(posts[1].body)["rkey"]);
}

// With the create refused and no record found under the key, the create's own error is logged. The
// second item is tried although the first failed, and no pause follows as nothing was posted.
TEST_F(PublishLoopTest, RefusedCreateIsLoggedPerItemWithoutPause) {
  fake_.Answer(kCreatePath, Answer(400, R"({"error":"InvalidRequest"})"));
  fake_.Answer(kGetPath, Answer(400, R"({"error":"RecordNotFound"})"));
  tdb_.Run("INSERT INTO feeds (url, publish_status, publish_account) VALUES ('f', 'pass', 'f.feeds.test')");
  AddItems("f", {"g1", "g2"});
  EXPECT_THAT(Run(),
              ElementsAre("Publish loop: checking 1 feeds",
                          R"(Publish: failed to publish g1: create record failed: 400 Bad Request - {"error":"InvalidRequest"})",
                          R"(Publish: failed to publish g2: create record failed: 400 Bad Request - {"error":"InvalidRequest"})"));
  EXPECT_TRUE(pauses_.empty());
  EXPECT_EQ(Published("g1"), "-");
}

// An item posted in an earlier run but left unmarked must not block its
// feed: its taken key is found and the item marked.
TEST_F(PublishLoopTest, PostedButUnmarkedItemIsMarkedFromItsRecord) {
  // Differs from kPostedURI, so finding it in the database proves that it came from the record
  // lookup and not from a create.
  const std::string existing = "at://did:plc:feed/app.bsky.feed.post/earlier";
  fake_.Answer(kCreatePath, Answer(500, R"({"error":"InternalServerError","message":"Internal Server Error"})"));
  fake_.Answer(kGetPath, Answer(200, R"({"uri":")" + existing + R"(","cid":"c","value":{}})"));
  tdb_.Run("INSERT INTO feeds (url, publish_status, publish_account) VALUES ('f', 'pass', 'f.feeds.test')");
  AddItems("f", {"g1"});
  EXPECT_THAT(Run(), ElementsAre("Publish loop: checking 1 feeds"));
  EXPECT_EQ(Published("g1"), existing);
  // The pause follows even though the create answered 500: finding the record counts as success,
  // and the loop pauses after each success.
  EXPECT_EQ(pauses_.size(), 1u);
}

TEST_F(PublishLoopTest, GuidlessItemIsMarkedByItsLinkAndNotPostedAgain) {
  tdb_.Run("INSERT INTO feeds (url, publish_status, publish_account) VALUES ('f', 'pass', 'f.feeds.test')");
  AddItems("f", {"noguid", "other"});
  // Both items lose their GUID, so the link is what tells them apart when they are marked.
  tdb_.Run("UPDATE items SET guid = NULL");
  EXPECT_THAT(Run(), ElementsAre("Publish loop: checking 1 feeds"));
  EXPECT_EQ(Published("noguid"), kPostedURI);
  EXPECT_EQ(Published("other"), kPostedURI);
  std::vector<RecordedRequest> posts = Requests(kCreatePath);
  ASSERT_EQ(posts.size(), 2u);
  // Asks the store directly, so an empty listing is proved apart from what the loop does with it.
  store::Listing<store::Item> none = store_.GetUnpublishedItems("f", 5);
  EXPECT_TRUE(none.records.empty());

  Run();
  EXPECT_EQ(Requests(kCreatePath).size(), 2u);
  EXPECT_EQ(Requests(kLoginPath).size(), 1u);
}

// Renaming the table makes the feed query itself fail. The single line shows that the run ended
// there, before any feed was counted or contacted.
TEST_F(PublishLoopTest, FailedFeedQueryIsOneLine) {
  tdb_.Run("ALTER TABLE feeds RENAME TO feeds_gone");
  EXPECT_THAT(Run(), ElementsAre(R"(Publish loop: query error: ERROR: relation "feeds" does not exist (SQLSTATE 42P01))"));
  EXPECT_TRUE(fake_.requests().empty());
}

}  // namespace
}  // namespace publish
