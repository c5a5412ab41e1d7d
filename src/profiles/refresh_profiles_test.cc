/*
 * Runs RefreshAllProfiles from end to end with a test database, a fake PDS, a small web site for
 * icons and captured standard output. A test inserts feed rows, runs the refresh, then compares
 * the log lines and the putRecord bodies the fake recorded. The order of the accounts is not
 * relied on, so lines and bodies are sorted before they are compared. The two text functions are
 * tested apart, without any server.
 */
#include "profiles/refresh_profiles.h"

#include <gtest/gtest.h>

#include "tests/support/fake_pds.h"
#include "tests/support/pg.h"
#include "tests/support/static_site.h"
#include "tests/support/stdout_capture.h"

namespace {

using testsupport::FakePds;
using testsupport::Reply;

// The 8-byte PNG signature and 64 filler bytes make 72 bytes, the size that the scripted
// uploadBlob answer reports.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'p');

Reply Json(int status, std::string body) { return testsupport::JsonReply(status, std::move(body)); }


// Scripts a PDS on which a whole refresh succeeds, so a test replaces just the answer it wants to
// fail. All accounts log in to the same DID and token, so the written bodies are told apart by
// their texts.
class RefreshProfilesTest : public ::testing::Test {
 protected:
  RefreshProfilesTest()
      : db_(tdb_.conninfo(), db::PoolOptions{}),
        store_(db_, "feeds.test"),
        publisher_(pds::NewPublisher(pds_.url())),
        // The fallback service is a closed port, so only the site's own icon counts.
        icons_(favicon::FaviconOptions{"http://127.0.0.1:1", std::chrono::seconds(2), 10 << 20}) {
    pds_.Answer("/xrpc/com.atproto.server.createSession",
                Json(200, R"({"did":"did:plc:x","handle":"h","accessJwt":"tok","refreshJwt":"r"})"));
    // Stands for an account that has no profile record yet; the refresh must go on and write one.
    pds_.Answer("/xrpc/com.atproto.repo.getRecord", Json(400, R"({"error":"RecordNotFound"})"));
    pds_.Answer("/xrpc/com.atproto.repo.putRecord", Json(200, R"({"uri":"at://x","cid":"c"})"));
    pds_.Answer("/xrpc/com.atproto.repo.uploadBlob",
                Json(200, R"({"blob":{"$type":"blob","ref":{"$link":"bafkicon"},"mimeType":"image/png","size":72}})"));
  }

  // Returns the profile writes in the order in which they arrived, leaving out logins, lookups and
  // uploads.
  std::vector<std::string> Writes() {
    std::vector<std::string> bodies;
    for (const auto& r : pds_.requests()) {
      if (r.path == "/xrpc/com.atproto.repo.putRecord") bodies.push_back(r.body);
    }
    return bodies;
  }

  // Members are built in this order: the store needs the pool, the pool needs the database, and
  // the publisher needs the fake's address.
  testsupport::TestDatabase tdb_;
  db::DB db_;
  store::Store store_;
  FakePds pds_;
  pds::Publisher publisher_;
  favicon::FaviconFetcher icons_;
};

// The dots of a cut text count towards the limit: a 65-byte title comes out as 64 bytes ending in
// "...", while one of exactly 64 bytes stays whole.
TEST(ProfileTextTest, NamesAndDescriptionsAreCutToTheirLimits) {
  store::ProfileSource feed;
  feed.URL = "example.com/feed";
  feed.Account = "example.feeds.test";
  EXPECT_EQ(profiles::ProfileDisplayName(feed), "example.feeds.test");
  EXPECT_EQ(profiles::ProfileDescription(feed, "feeds.test"), "https://example.com/feed\n\nNews feed via feeds.test");
  // Markup without text must lead to the same fallback as no description at all.
  feed.Description = "<p><br/></p>";
  EXPECT_EQ(profiles::ProfileDescription(feed, "feeds.test"), "https://example.com/feed\n\nNews feed via feeds.test");

  struct Case {
    size_t title_len, want_len;
    bool cut;
  } names[] = {{64, 64, false}, {65, 64, true}, {200, 64, true}};
  for (const Case& c : names) {
    feed.Title = std::string(c.title_len, 'n');
    std::string name = profiles::ProfileDisplayName(feed);
    EXPECT_EQ(name.size(), c.want_len);
    EXPECT_EQ(name.ends_with("..."), c.cut);
  }
  // The prefix takes 26 bytes, so a description of 230 bytes just fits into 256 and one of 231 is
  // cut. The title_len member holds the description's length here.
  const size_t prefix = std::string("https://example.com/feed\n\n").size();
  Case descriptions[] = {{256 - prefix, 256, false}, {257 - prefix, 256, true}};
  for (const Case& c : descriptions) {
    feed.Description = std::string(c.title_len, 'd');
    std::string d = profiles::ProfileDescription(feed, "feeds.test");
    EXPECT_EQ(d.size(), c.want_len);
    EXPECT_EQ(d.ends_with("..."), c.cut);
  }
}

// Row a has everything and is refreshed although its publish_status is 'skip'. Row b has neither
// title nor site, so its account becomes the display name and no avatar is written. Row c has an
// empty account and must leave no trace in the log or on the PDS.
TEST_F(RefreshProfilesTest, WritesEveryAccountWithItsSiteIcon) {
  testsupport::StaticSite site;
  site.Put("/", "text/html", R"(<html><head><link rel="icon" sizes="64x64" href="/i.png"></head></html>)");
  site.Put("/i.png", "image/png", kPng);
  tdb_.Run("INSERT INTO feeds (url, title, description, site_url, domain_host, publish_status, publish_account) VALUES "
           "('a.com/feed', 'Site A', '<b>All</b> about A', '" + site.Url() + "', NULL, 'skip', 'a.feeds.test'), "
           "('b.com/feed', NULL, NULL, '', '', 'pass', 'b.feeds.test'), "
           "('c.com/feed', 'C', NULL, NULL, NULL, 'pass', '')");
  testsupport::StdoutCapture out;
  profiles::RefreshAllProfiles(store_, publisher_, "pw", icons_);
  auto lines = out.Lines();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"RefreshProfiles: updated a.feeds.test",
                                             "RefreshProfiles: updated b.feeds.test"}));
  auto writes = Writes();
  ASSERT_EQ(writes.size(), 2u);
  // Sorting puts the body for a.com before the one for b.com, which the indexes below rely on.
  std::sort(writes.begin(), writes.end());
  EXPECT_NE(writes[0].find(R"("avatar":{"$type":"blob","ref":{"$link":"bafkicon"},"mimeType":"image/png","size":72})"),
            std::string::npos) << writes[0];
  EXPECT_NE(writes[0].find(R"("description":"https://a.com/feed\n\nAll about A","displayName":"Site A")"),
            std::string::npos) << writes[0];
  EXPECT_EQ(writes[1].find("avatar"), std::string::npos) << writes[1];
  EXPECT_NE(writes[1].find(R"("displayName":"b.feeds.test")"), std::string::npos) << writes[1];
}

// Three runs on the same rows fail at successive places: the login, the profile write and the
// database query. Both accounts must show up in the first two runs, which proves that one failure
// does not end the loop.
TEST_F(RefreshProfilesTest, ReportsEachFailureAndGoesOn) {
  tdb_.Run("INSERT INTO feeds (url, publish_account) VALUES ('a.com/feed', 'a.feeds.test'), ('b.com/feed', 'b.feeds.test')");
  pds_.Answer("/xrpc/com.atproto.server.createSession", Json(401, R"({"error":"AuthenticationRequired"})"));
  {
    // The block ends this capture before the next one starts.
    testsupport::StdoutCapture out;
    profiles::RefreshAllProfiles(store_, publisher_, "wrong", icons_);
    auto lines = out.Lines();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "RefreshProfiles: login failed for a.feeds.test: auth failed: 401 Unauthorized - {\"error\":\"AuthenticationRequired\"}",
                         "RefreshProfiles: login failed for b.feeds.test: auth failed: 401 Unauthorized - {\"error\":\"AuthenticationRequired\"}"}));
  }
  // The login must work again, or the run would never reach the refused putRecord.
  pds_.Answer("/xrpc/com.atproto.server.createSession",
              Json(200, R"({"did":"did:plc:x","handle":"h","accessJwt":"tok","refreshJwt":"r"})"));
  pds_.Answer("/xrpc/com.atproto.repo.putRecord", Json(409, "conflict"));
  {
    testsupport::StdoutCapture out;
    profiles::RefreshAllProfiles(store_, publisher_, "pw", icons_);
    auto lines = out.Lines();
    ASSERT_EQ(lines.size(), 2u);
    // Checks that the line starts with this text. The account is left out because either one may
    // come first.
    EXPECT_EQ(lines[0].rfind("RefreshProfiles: update failed for ", 0), 0u);
    EXPECT_NE(lines[0].find(": update profile failed: 409 Conflict - conflict"), std::string::npos) << lines[0];
  }
  // Comes last because the store cannot be queried afterwards. The query fails before any account
  // is known, so a single line is expected.
  db_.Close();
  testsupport::StdoutCapture out;
  profiles::RefreshAllProfiles(store_, publisher_, "pw", icons_);
  EXPECT_EQ(out.Lines(), std::vector<std::string>{"RefreshProfiles: query error: closed pool"});
}

}  // namespace
