// /api/testPublish over real HTTP, against a fake PDS named by the pds
// parameter and items in a real database.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "api/server.h"
#include "compose/rkey.h"
#include "api/api_harness.h"
#include "tests/support/fake_pds.h"
#include "tests/support/pg.h"

namespace {

using testsupport::FakePds;
using testsupport::RecordedRequest;

testsupport::Reply Json(int status, std::string body) { return testsupport::JsonReply(status, std::move(body)); }

using Reply = api::ApiReply;

// Runs the handler against a real database and a fake PDS whose answers each test sets by path.
// The defaults let a login succeed, so a test states just the answers that matter to it.
class TestPublishApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    api_ = std::make_unique<api::ApiHarness>(db_, api::TestSettings());

    tdb_.Run("INSERT INTO feeds (url) VALUES ('example.com/feed')");
    // g-1 has no pub_date, while g-2 has one about seven months before its discovery time. A key
    // made from the wrong one of g-2's two times would therefore differ from the expected key.
    tdb_.Run("SET TimeZone = 'UTC'; INSERT INTO items (feed_url, guid, title, link, discovered_at, pub_date) VALUES "
             "('example.com/feed', 'g-1', 'First & best', 'https://example.com/1', '2024-05-06 07:08:09', NULL), "
             "('example.com/feed', 'g-2', 'Second', 'https://example.com/2', '2024-06-01 00:00:00', '2023-11-02 10:00:00')");
    // Setting an answer for the same path again replaces this one, which is how a test turns the
    // login into a failure and back.
    pds_.Answer("/xrpc/com.atproto.server.createSession",
                Json(200, R"({"did":"did:plc:acct","handle":"a.feeds.test","accessJwt":"tok","refreshJwt":"r"})"));
  }
  // The query goes into the URL as it stands, so callers must pass text that needs no escaping.
  // The pds parameter comes last; an empty query gives "?&pds=...".
  Reply Get(const std::string& query) { return api_->Get("/api/testPublish?" + query + "&pds=" + pds_.url()); }

  // The cast to text lets one coalesce serve timestamp and string columns alike, with NULL read as
  // "<null>". Both arguments are pasted into the SQL, so they must be plain literals from the
  // tests. The guid alone picks the row because the two rows have different ones.
  std::string ItemColumn(const std::string& col, const std::string& guid) {
    return tdb_.Scalar("SELECT coalesce(" + col + "::text, '<null>') FROM items WHERE guid = '" + guid + "'");
  }

  // Leaves out the login and other calls and keeps the order of the rest, so back() is the newest
  // create. The result is a copy taken at the time of the call; call again after a further
  // request.
  std::vector<RecordedRequest> Creates() {
    std::vector<RecordedRequest> out;
    for (const RecordedRequest& r : pds_.requests()) {
      if (r.path == "/xrpc/com.atproto.repo.createRecord") out.push_back(r);
    }
    return out;
  }

  // Order matters here: db_ is initialised from tdb_'s connection string, so tdb_ must come first.
  // Destruction runs backwards, so the harness goes before the fake PDS, the pool and the
  // database.
  testsupport::TestDatabase tdb_;
  db::DB db_{tdb_.conninfo(), db::PoolOptions{}};
  FakePds pds_;
  std::unique_ptr<api::ApiHarness> api_;
};

// The rows follow the order of the checks: with no parameters at all, the feedUrl and guid message
// wins over the one for handle and password. An empty value is refused like a missing one.
TEST_F(TestPublishApiTest, Refusals) {
  struct Case {
    std::string query;
    int status;
    std::string body;
  } cases[] = {
      {"", 400, "feedUrl and guid parameters required"},
      {"guid=g-1&handle=a.feeds.test&password=pw", 400, "feedUrl and guid parameters required"},
      {"feedUrl=example.com/feed&handle=a.feeds.test&password=pw", 400, "feedUrl and guid parameters required"},
      {"feedUrl=example.com/feed&guid=", 400, "feedUrl and guid parameters required"},
      {"feedUrl=example.com/feed&guid=g-1", 400, "handle and password parameters required"},
      {"feedUrl=example.com/feed&guid=g-1&handle=a.feeds.test", 400, "handle and password parameters required"},
      {"feedUrl=example.com/feed&guid=g-1&password=pw", 400, "handle and password parameters required"},
      {"feedUrl=example.com/feed&guid=nosuch&handle=a.feeds.test&password=pw", 404, "item not found: item not found"},
      // Feed URLs are stored without their scheme.
      {"feedUrl=https://example.com/feed&guid=g-1&handle=a.feeds.test&password=pw", 404,
       "item not found: item not found"},
  };
  for (const Case& c : cases) {
    Reply r = Get(c.query);
    EXPECT_EQ(r.status, c.status) << c.query;
    // Error replies end in a newline that the messages in the table leave out.
    EXPECT_EQ(r.body, c.body + "\n") << c.query;
  }
  // Checked once after the loop, so it covers each row: even the 404 cases are refused before a
  // login is tried.
  EXPECT_TRUE(pds_.requests().empty());
}

TEST_F(TestPublishApiTest, FailedLoginOrPublishLeavesTheItemUnpublished) {
  pds_.Answer("/xrpc/com.atproto.server.createSession", Json(401, R"({"error":"AuthenticationRequired"})"));
  Reply r = Get("feedUrl=example.com/feed&guid=g-1&handle=a.feeds.test&password=wrong");
  EXPECT_EQ(r.status, 401);
  // The doubled prefix is expected: one "auth failed: " comes from the handler, the other is
  // already part of the login error it wraps.
  EXPECT_EQ(r.body, "auth failed: auth failed: 401 Unauthorized - {\"error\":\"AuthenticationRequired\"}\n");
  EXPECT_TRUE(Creates().empty());

  // Restores a working login so that the second request gets as far as createRecord.
  pds_.Answer("/xrpc/com.atproto.server.createSession",
              Json(200, R"({"did":"did:plc:acct","handle":"a.feeds.test","accessJwt":"tok","refreshJwt":"r"})"));
  pds_.Answer("/xrpc/com.atproto.repo.createRecord", Json(500, "boom"));
  r = Get("feedUrl=example.com/feed&guid=g-1&handle=a.feeds.test&password=pw");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "publish failed: create record failed: 500 Internal Server Error - boom\n");
  // The first request created nothing, so a count of one also shows that the 500 was not retried.
  EXPECT_EQ(Creates().size(), 1u);

  EXPECT_EQ(ItemColumn("published_at", "g-1"), "<null>");
  EXPECT_EQ(ItemColumn("published_uri", "g-1"), "<null>");
}

TEST_F(TestPublishApiTest, PublishesAndMarksTheItem) {
  // Items are read without their publication time, so the key comes from
  // the discovery time even where the row holds a pub_date.
  struct Case {
    std::string guid, title_json;
    Time discovered_at;
  } cases[] = {
      {"g-1", "First \\u0026 best", Time::FromUnixMicros(1714979289LL * 1000000)},  // 2024-05-06 07:08:09
      {"g-2", "Second", Time::FromUnixMicros(1717200000LL * 1000000)},               // 2024-06-01 00:00:00
  };
  for (const Case& c : cases) {
    const std::string rkey = compose::GenerateRkey(c.guid, c.discovered_at);
    const std::string uri = "at://did:plc:acct/app.bsky.feed.post/" + rkey;
    // The fake PDS answers with a URI that ends in the expected key; the handler passes on and
    // stores the URI from this answer.
    pds_.Answer("/xrpc/com.atproto.repo.createRecord", Json(200, R"({"uri":")" + uri + R"(","cid":"bafy"})"));
    Reply r = Get("feedUrl=example.com/feed&guid=" + c.guid + "&handle=a.feeds.test&password=pw");
    EXPECT_EQ(r.status, 200) << c.guid;
    // The body can be compared as a whole because nlohmann::json keeps object members sorted by
    // name.
    EXPECT_EQ(r.body, R"({"feedUrl":"example.com/feed","guid":")" + c.guid + R"(","rkey":")" + rkey +
                          R"(","status":"published","title":")" + c.title_json + R"(","uri":")" + uri + "\"}\n")
        << c.guid;

    // With exceptions turned off, a body that does not parse gives a discarded value, which the
    // is_object check below catches.
    auto sent = nlohmann::json::parse(Creates().back().body, nullptr, false);
    ASSERT_TRUE(sent.is_object()) << c.guid;
    EXPECT_EQ(sent.value("rkey", ""), rkey) << c.guid;
    // The repo is the did and the bearer token the accessJwt of the login answer, so both must be
    // carried over from the session.
    EXPECT_EQ(sent.value("repo", ""), "did:plc:acct") << c.guid;
    EXPECT_EQ(Creates().back().Header("Authorization"), "Bearer tok");
    EXPECT_EQ(ItemColumn("published_uri", c.guid), uri) << c.guid;
    EXPECT_NE(ItemColumn("published_at", c.guid), "<null>") << c.guid;
  }
}

// An earlier publication does not block this endpoint: the record is created again and both
// columns are overwritten. The URI ends in "again" rather than in a key, which shows that the
// stored value is taken from the PDS answer.
TEST_F(TestPublishApiTest, AnItemPublishedBeforeIsPublishedAgain) {
  tdb_.Run("UPDATE items SET published_at = '2024-01-01', published_uri = 'at://old' WHERE guid = 'g-2'");
  const std::string uri = "at://did:plc:acct/app.bsky.feed.post/again";
  pds_.Answer("/xrpc/com.atproto.repo.createRecord", Json(200, R"({"uri":")" + uri + R"(","cid":"bafy"})"));
  Reply r = Get("feedUrl=example.com/feed&guid=g-2&handle=a.feeds.test&password=pw");
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find(R"("uri":")" + uri + "\""), std::string::npos) << r.body;
  EXPECT_EQ(Creates().size(), 1u);
  EXPECT_EQ(ItemColumn("published_uri", "g-2"), uri);
  EXPECT_NE(ItemColumn("published_at", "g-2"), "2024-01-01 00:00:00");
}

}  // namespace
