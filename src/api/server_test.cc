// The admin API over real HTTP against a real database.

#include "api/server.h"

#include <gtest/gtest.h>

#include <random>

#include "api/api_harness.h"
#include "tests/support/pg.h"

namespace {

using Reply = api::ApiReply;

// Gives each test its own database, pool and running server, since the framework builds a new
// fixture object per test. Tests arrange rows with SQL through tdb_, act over HTTP, and compare
// whole bodies, so key order, escaping and the final newline are checked too.
class ServerTest : public ::testing::Test {
 protected:
  // The token is fixed when the server is constructed, so the harness is created here and not as a
  // plain member.
  void StartWith(const std::string& admin_token) {
    api_ = std::make_unique<api::ApiHarness>(db_, api::TestSettings(admin_token));
  }
  // With an empty token the API answers requests that carry no Authorization header, which the
  // tests of this fixture rely on.
  void SetUp() override { StartWith(""); }

  Reply Call(const std::string& method, const std::string& target,
             const httplib::Headers& headers = {}, const std::string& body = "") {
    return api_->Call(method, target, headers, body);
  }
  Reply Get(const std::string& target) { return Call("GET", target); }

  // Both arguments are pasted into the SQL, so pass plain literals without quotes. The column must
  // be a text one, as NULL is read back as the text <null>, which keeps it apart from an empty
  // string.
  std::string FeedColumn(const std::string& col, const std::string& url) {
    return tdb_.Scalar("SELECT coalesce(" + col + ", '<null>') FROM feeds WHERE url = '" + url + "'");
  }

  // The order of these members matters: db_ needs the connection string of tdb_, and destruction
  // runs in reverse, so the server stops before the pool and the database it uses go away.
  testsupport::TestDatabase tdb_;
  db::DB db_{tdb_.conninfo(), db::PoolOptions{}};
  std::unique_ptr<api::ApiHarness> api_;
};

TEST_F(ServerTest, HealthAndUnknownPaths) {
  // These are the methods that OnEveryMethod registers.
  for (const char* method : {"GET", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
    Reply r = Call(method, "/health");
    EXPECT_EQ(r.status, 200) << method;
    EXPECT_EQ(r.body, "OK");
    EXPECT_EQ(r.content_type, "text/plain; charset=utf-8");
  }
  // Near misses of real routes: a trailing slash, a bare prefix, an extra segment and a different
  // case must not match. The body comes from the server's error handler, which fills in empty 404
  // replies.
  for (const char* path : {"/api/enablePublish/", "/", "/api", "/health/x", "/api/enablepublish"}) {
    Reply r = Get(path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.body, "404 page not found\n");
    EXPECT_EQ(r.content_type, "text/plain; charset=utf-8");
    EXPECT_EQ(r.nosniff, "nosniff");
  }
}

TEST_F(ServerTest, EnablePublish) {
  tdb_.Run("INSERT INTO feeds (url) VALUES ('example.com/technology')");
  tdb_.Run("INSERT INTO items (feed_url, guid) VALUES ('example.com/technology', 'a'), "
           "('example.com/technology', 'b')");
  Reply r = Get("/api/enablePublish?url=https%3A%2F%2Fwww.example.com%2Ftechnology");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "application/json");
  EXPECT_EQ(r.body,
            R"({"account":"example-technology.feeds.test","status":"pass","unpublished_items":2,"url":"example.com/technology"})"
            "\n");
  EXPECT_EQ(FeedColumn("publish_status", "example.com/technology"), "pass");

  r = Get("/api/enablePublish?url=nosuch.org/a%26b&account=given");
  EXPECT_EQ(r.body, R"({"account":"given","status":"pass","unpublished_items":0,"url":"nosuch.org/a\u0026b"})" "\n");

  // The last target decodes once, to example.com/%zz, from which no handle can be derived.
  struct Case {
    std::string target, message;
  } refusals[] = {
      {"/api/enablePublish", "url parameter required\n"},
      {"/api/enablePublish?url=", "url parameter required\n"},
      {"/api/enablePublish?url=example.com/%25zz", "could not derive account handle from URL\n"},
  };
  for (const Case& c : refusals) {
    Reply e = Get(c.target);
    EXPECT_EQ(e.status, 400) << c.target;
    EXPECT_EQ(e.body, c.message) << c.target;
    EXPECT_EQ(e.content_type, "text/plain; charset=utf-8");
  }
  // Parameters in a form body are not read.
  Reply post = Call("POST", "/api/enablePublish", {}, "url=example.com/technology");
  EXPECT_EQ(post.status, 400);
  EXPECT_EQ(post.body, "url parameter required\n");
}

TEST_F(ServerTest, DisableAndSetPublishStatus) {
  tdb_.Run("INSERT INTO feeds (url, publish_status, publish_account) VALUES "
           "('example.com/rss', 'pass', 'old.test'), ('co.uk', 'hold', NULL)");
  Reply r = Get("/api/disablePublish?url=http://example.com/rss");
  EXPECT_EQ(r.body, R"({"status":"skip","url":"example.com/rss"})" "\n");
  EXPECT_EQ(FeedColumn("publish_account", "example.com/rss"), "<null>");

  // The cases run in order on one row and build on each other: a refused request is expected to
  // leave the status and account that the last successful one stored. Keep the order when adding a
  // case.
  struct Case {
    std::string query;
    int status;
    std::string body;
    std::string stored_status, stored_account;
  } cases[] = {
      {"url=example.com/rss&status=hold&account=kept.test", 200,
       R"({"status":"hold","url":"example.com/rss"})", "hold", "kept.test"},
      {"url=example.com/rss&status=pass", 200,
       R"({"account":"example.feeds.test","status":"pass","url":"example.com/rss"})", "pass",
       "example.feeds.test"},
      {"url=example.com/%25zz&status=pass", 200,
       R"({"account":"","status":"pass","url":"example.com/%zz"})", "", ""},
      {"url=example.com/rss&status=PASS", 400, "status must be 'pass', 'hold', 'skip', or 'drop'", "pass",
       "example.feeds.test"},
      {"status=pass", 400, "url parameter required", "pass", "example.feeds.test"},
      {"url=example.com/rss", 400, "status must be 'pass', 'hold', 'skip', or 'drop'", "pass",
       "example.feeds.test"},
      {"url=example.com/rss&status=drop", 200, R"({"status":"drop","url":"example.com/rss"})", "drop",
       "<null>"},
  };
  for (const Case& c : cases) {
    Reply got = Get("/api/setPublishStatus?" + c.query);
    EXPECT_EQ(got.status, c.status) << c.query;
    EXPECT_EQ(got.body, c.body + "\n") << c.query;
    // An empty stored_status skips the check of the row, for the case that writes to a different
    // URL.
    if (!c.stored_status.empty()) {
      EXPECT_EQ(FeedColumn("publish_status", "example.com/rss"), c.stored_status) << c.query;
      EXPECT_EQ(FeedColumn("publish_account", "example.com/rss"), c.stored_account) << c.query;
    }
  }
}

TEST_F(ServerTest, Listings) {
  // With no rows the listings must be an empty array, not null.
  EXPECT_EQ(Get("/api/publishEnabled").body, "[]\n");
  EXPECT_EQ(Get("/api/publishDenied").body, "[]\n");
  EXPECT_EQ(Get("/api/publishCandidates").body, "[]\n");
  EXPECT_EQ(Get("/api/unpublishedItems?url=x").body, "[]\n");

  // One feed is set to pass, one to skip and three to hold, so each listing has rows to leave out.
  // The NULL columns show up in the replies as empty strings.
  tdb_.Run(R"(INSERT INTO feeds (url, title, category, status, domain_host, item_count, publish_status, publish_account) VALUES
    ('a.com/feed', 'A <b>', NULL, 'pass', 'a.com', 5, 'pass', NULL),
    ('b.com/feed', NULL, NULL, 'pass', 'b.com', 1, 'skip', NULL),
    ('example.com/technology', 'Tech', 'news', 'pass', 'example.com', 9, 'hold', NULL),
    ('co.uk', NULL, NULL, 'pass', 'co.uk', 3, 'hold', NULL),
    ('example.com/%zz', NULL, NULL, 'pass', 'example.com', 1, 'hold', NULL))");
  tdb_.Run(R"(INSERT INTO items (feed_url, guid, discovered_at, pub_date) VALUES
    ('a.com/feed', 'one', '2024-05-06 07:08:09.5', '2024-01-02'), ('a.com/feed', NULL, '2024-05-06 07:08:09', '2024-01-01'))");

  EXPECT_EQ(Get("/api/publishEnabled").body,
            R"([{"url":"a.com/feed","title":"A \u003cb\u003e","account":"","unpublished_count":2}])" "\n");
  EXPECT_EQ(Get("/api/publishDenied").body, R"([{"url":"b.com/feed","title":"","source_host":"b.com"}])" "\n");
  // The limit keeps the hold feeds with 9 and 3 items and cuts off the one with 1 item.
  EXPECT_EQ(Get("/api/publishCandidates?limit=2").body,
            R"([{"url":"example.com/technology","title":"Tech","category":"news","source_host":"example.com","item_count":9,"derived_handle":"example-technology.feeds.test"},)"
            R"({"url":"co.uk","title":"","category":"","source_host":"co.uk","item_count":3,"derived_handle":".feeds.test"}])" "\n");
  // Without a limit the third candidate appears as well; its URL yields no handle, so it is listed
  // with an empty one instead of being dropped.
  EXPECT_NE(Get("/api/publishCandidates").body.find(R"("derived_handle":"")"), std::string::npos);
  EXPECT_EQ(Get("/api/publishCandidates?limit=0").body, "[]\n");
  // ParseLimit has no lower bound, so -1 reaches the database, whose refusal comes back as the 500
  // message.
  Reply negative = Get("/api/publishCandidates?limit=-1");
  EXPECT_EQ(negative.status, 500);
  EXPECT_EQ(negative.body, "ERROR: LIMIT must not be negative (SQLSTATE 2201W)\n");

  // The one item returned is the one whose guid is NULL, and its object has no guid key.
  EXPECT_EQ(Get("/api/unpublishedItems?url=a.com/feed&limit=1").body,
            R"([{"feed_url":"a.com/feed","pub_date":"0001-01-01T00:00:00Z","discovered_at":"2024-05-06T07:08:09Z","updated_at":"0001-01-01T00:00:00Z","published_at":"0001-01-01T00:00:00Z"}])" "\n");
  // The listing compares the url as given, so the full form does not find the items stored under
  // a.com/feed.
  EXPECT_EQ(Get("/api/unpublishedItems?url=https://a.com/feed").body, "[]\n");
  Reply no_url = Get("/api/unpublishedItems?limit=5");
  EXPECT_EQ(no_url.status, 400);
  EXPECT_EQ(no_url.body, "url parameter required\n");
}

TEST_F(ServerTest, LimitsCapTheListings) {
  std::string values;
  // 260 rows are more than the highest limit of 200, so the counts below come from the limit and
  // not from running out of rows.
  for (int i = 0; i < 260; ++i) {
    values += (i ? "," : "") + std::string("('f") + std::to_string(i) + "', 'pass', 'hold', " +
              std::to_string(i + 1) + ")";
  }
  tdb_.Run("INSERT INTO feeds (url, status, publish_status, item_count) VALUES " + values);
  // Counts rows by their "url" key, which each object has once. The quotes are part of the search
  // text, and stepping pos forward keeps the same match from being found again.
  auto count = [](const std::string& body) {
    size_t n = 0;
    for (size_t pos = 0; (pos = body.find("\"url\"", pos)) != std::string::npos; ++pos) ++n;
    return n;
  };
  // The last value does not fit 64 bits and falls back to the default of 50, while 500 does fit
  // and is cut to 200.
  struct Case {
    std::string limit;
    size_t rows;
  } cases[] = {{"", 50}, {"500", 200}, {"abc", 50}, {"30abc", 30}, {"99999999999999999999", 50}};
  for (const Case& c : cases) {
    EXPECT_EQ(count(Get("/api/publishCandidates?limit=" + c.limit).body), c.rows) << c.limit;
  }
}

TEST_F(ServerTest, DatabaseFailureIsA500AndTheServerGoesOn) {
  // Closing the pool makes each later store call fail while the server keeps running.
  db_.Close();
  Reply r = Get("/api/publishEnabled");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "closed pool\n");
  // A status of 500 rather than 400 shows that the handler got past its parameter checks and
  // failed at the store.
  EXPECT_EQ(Get("/api/enablePublish?url=a.com").status, 500);
  // The health route does not use the database, so it still answers.
  EXPECT_EQ(Get("/health").status, 200);
}

TEST_F(ServerTest, DeriveHandleAndReservedRoutes) {
  // The handle is the same as for the normalized URL, but the reply repeats the url exactly as it
  // was sent.
  EXPECT_EQ(Get("/api/deriveHandle?url=https://www.example.com/technology").body,
            R"({"handle":"example-technology.feeds.test","url":"https://www.example.com/technology"})" "\n");
  // An underivable URL is no error here, unlike in enablePublish.
  EXPECT_EQ(Get("/api/deriveHandle?url=example.com/%25zz").body,
            R"({"handle":"","url":"example.com/%zz"})" "\n");
  Reply missing = Get("/api/deriveHandle");
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(missing.body, "url parameter required\n");
  // The two routes answer alike with or without a url and for each method tried.
  for (const char* method : {"GET", "POST", "DELETE"}) {
    for (const char* path : {"/api/publishFeed?url=x", "/api/publishFeedFull"}) {
      Reply r = Call(method, path);
      EXPECT_EQ(r.status, 200);
      EXPECT_EQ(r.content_type, "application/json");
      EXPECT_EQ(r.body, R"({"status":"not_implemented"})" "\n");
    }
  }
}

TEST_F(ServerTest, ResetAllPublishing) {
  tdb_.Run("INSERT INTO feeds (url, publish_status, publish_account) VALUES ('a', 'pass', 'a.test'), ('b', NULL, NULL)");
  tdb_.Run("INSERT INTO items (feed_url, guid, published_at) VALUES ('a', '1', now())");
  // Feed b has neither status nor account, so each count is 1 and comes from feed a and its
  // published item.
  EXPECT_EQ(Get("/api/resetAllPublishing").body,
            R"({"accounts_cleared":1,"items_cleared":1,"status_reset":1,"success":true})" "\n");
  // A repeated reset finds no account or published item left, yet still counts one status, so
  // status_reset does not drop to 0.
  EXPECT_EQ(Get("/api/resetAllPublishing").body,
            R"({"accounts_cleared":0,"items_cleared":0,"status_reset":1,"success":true})" "\n");
  db_.Close();
  Reply failed = Get("/api/resetAllPublishing");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body, "closed pool\n");
}

TEST_F(ServerTest, RandomQueriesGetAnAnswerAsSpecified) {
  tdb_.Run("INSERT INTO feeds (url, status, publish_status, item_count) VALUES ('a.com', 'pass', 'hold', 1)");
  // The fixed seed repeats the same requests in each run, so a failing target can be reproduced.
  std::mt19937 rng(42);
  const std::vector<std::string> paths = {"/api/enablePublish", "/api/setPublishStatus", "/api/publishCandidates",
                                          "/api/unpublishedItems", "/api/deriveHandle", "/api/disablePublish"};
  // Made of pieces of real parameter names, escapes, signs and a two-byte character, so that some
  // strings come close to valid queries.
  const std::string alphabet = "url=status&limit%2F%zz+-9pass0x://www.a.com/\xC3\xA9;";
  for (int i = 0; i < 300; ++i) {
    std::string q;
    int len = rng() % 60;
    for (int k = 0; k < len; ++k) q += alphabet[rng() % alphabet.size()];
    // Encoding the whole string also escapes its separators, so the server sees one long key
    // without a value. About half of the targets are then replaced by the raw string on a newly
    // picked path, where separators and broken escapes take effect.
    std::string target = paths[rng() % paths.size()] + "?" + httplib::detail::encode_query_param(q);
    if (rng() % 2) target = paths[rng() % paths.size()] + "?" + q;
    Reply r = Get(target);
    // A missing answer has status 0 and fails here. 500 is allowed because a negative limit, for
    // one, is refused by the database.
    EXPECT_TRUE(r.status == 200 || r.status == 400 || r.status == 500) << target << " -> " << r.status;
    EXPECT_TRUE(r.body.ends_with("\n")) << target;
  }
  EXPECT_EQ(Get("/health").status, 200);
}

// Runs the server with a token set. SetUp is virtual, so this one replaces the base version and no
// server without a token is started first.
class TokenServerTest : public ServerTest {
 protected:
  void SetUp() override { StartWith("t0ken"); }
};

TEST_F(TokenServerTest, RequiresTheBearerTokenExceptForHealth) {
  // The health route is registered without the access check, so it needs no header.
  EXPECT_EQ(Get("/health").status, 200);
  Reply r = Get("/api/publishEnabled");
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body, "unauthorized\n");
  // A wrong token gets the same 401 as a missing header; the last request differs from this one
  // only in the token.
  EXPECT_EQ(Call("GET", "/api/publishEnabled", {{"Authorization", "Bearer wrong"}}).status, 401);
  EXPECT_EQ(Call("GET", "/api/publishEnabled", {{"Authorization", "Bearer t0ken"}}).status, 200);
}

}  // namespace
