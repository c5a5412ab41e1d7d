// Accounts and profiles through the admin API against the reference PDS.

#include <gtest/gtest.h>

#include <cstdlib>

#include "api/api_harness.h"
#include "images/test_images.h"
#include "images/vips_init.h"
#include "pds/blob.h"
#include "tests/e2e/refpds.h"
#include "tests/support/pg.h"
#include "tests/support/static_site.h"
#include "text/json_write.h"

namespace {


// Fixture that drives the admin API over a test database of its own, while the accounts and
// records live on the shared reference PDS.
class AccountsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(images::StartVips());
    config::Settings settings;
    settings.pds_host = e2e::PdsUrl();
    settings.handle_domain = "test";
    // No favicon service reaches out of this machine.
    favicon::FaviconOptions icons;
    icons.favicon_service = "http://127.0.0.1:1";
    api_ = std::make_unique<api::ApiHarness>(db_, settings, icons);
  }
  // Environment variables belong to the whole process, so a directory account set by one test
  // would otherwise still be there for the next.
  void TearDown() override {
    unsetenv("DIRECTORY_HANDLE");
    unsetenv("DIRECTORY_PASSWORD");
  }

  // For calls that must succeed. It uses EXPECT because ASSERT cannot be used in a function that
  // returns a value; a body that is not JSON comes back as a discarded value instead of an
  // exception.
  nlohmann::json Api(const std::string& target) {
    api::ApiReply res = api_->Get(target);
    EXPECT_EQ(res.status, 200) << target << " -> " << res.body;
    return nlohmann::json::parse(res.body, nullptr, false);
  }

  // Reads the record from the PDS itself, not through the API under test, so the checks see what
  // was really stored.
  nlohmann::json Profile(const std::string& did) {
    return e2e::Query("com.atproto.repo.getRecord?repo=" + did + "&collection=app.bsky.actor.profile&rkey=self")["value"];
  }

  static std::string Png(int side, std::vector<double> ink) {
    return images::testing::Save(images::testing::Solid(side, side, ink).get(), ".png");
  }

  // The order of these members matters: db_ is built from the connection string of tdb_, and
  // destruction runs in reverse, so the harness goes first, then the pool, then the database.
  testsupport::TestDatabase tdb_;
  db::DB db_{tdb_.conninfo(), db::PoolOptions{}};
  std::unique_ptr<api::ApiHarness> api_;
};

TEST_F(AccountsEndToEnd, CreateFollowDressAndRefresh) {
  const pds::Publisher publisher = pds::NewPublisher(e2e::PdsUrl());
  const std::string directory = e2e::UniqueHandle("dirfeeds");
  const pds::PDSSession dir = e2e::MakeAccount(publisher, directory, "dir-pass");
  // SetUp has already built the harness by now, so the follow expected below depends on these
  // variables being read later than its construction.
  setenv("DIRECTORY_HANDLE", directory.c_str(), 1);
  setenv("DIRECTORY_PASSWORD", "dir-pass", 1);

  // Create: an invite is made with the admin password and used.
  const std::string handle = e2e::UniqueHandle("exampletech");
  // The default address (handle@test) is one this PDS refuses, so one is given.
  nlohmann::json created = Api("/api/createAccount?handle=" + handle + "&email=" + handle + "%40example.com&password=feed-pass&pdsAdminPassword=" +
                               e2e::AdminPassword());
  // ASSERT, because everything after this needs the new account's DID.
  ASSERT_EQ(created["status"], "created") << created.dump();
  EXPECT_EQ(created["handle"], handle);
  const std::string did = created["did"];
  ASSERT_TRUE(did.starts_with("did:plc:")) << did;

  // The directory account was made for this test, so the follow of the new account must be its
  // only one.
  auto follows = e2e::Query("com.atproto.repo.listRecords?repo=" + dir.DID + "&collection=app.bsky.graph.follow");
  ASSERT_EQ(follows["records"].size(), 1u);
  EXPECT_EQ(follows["records"][0]["value"]["subject"], did);

  // A banner set elsewhere must survive every later write.
  auto session = pds::CreateSession(publisher, handle, "feed-pass");
  ASSERT_TRUE(session);
  auto banner = pds::UploadBlob(publisher, *session, Png(80, {0, 0, 255}), "image/png");
  ASSERT_TRUE(banner);
  net::Request put;
  put.method = "POST";
  put.url = e2e::PdsUrl() + "/xrpc/com.atproto.repo.putRecord";
  put.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + session->AccessJwt}};
  // putRecord replaces the whole record, so the profile now holds nothing but its type and the
  // banner. Each later update has to read this record and merge into it, or the banner is lost.
  put.body = text::WriteJson(nlohmann::ordered_json{
      {"repo", did}, {"collection", "app.bsky.actor.profile"}, {"rkey", "self"},
      {"record", {{"$type", "app.bsky.actor.profile"}, {"banner", pds::BlobRefJson(*banner)}}}});
  auto put_answer = net::HttpClient().Do(put);
  // Do can fail without any response, so the message shows the transport error in that case and
  // the response body otherwise.
  ASSERT_TRUE(put_answer && put_answer->status == 200) << (put_answer ? put_answer->body : put_answer.error().message);

  // Dress the profile with the site's icon.
  const std::string icon = Png(64, {0, 200, 0});
  testsupport::StaticSite site;
  // The page names its icon by a relative link, so the API has to read the page and resolve
  // /icon.png against the site's address.
  site.Put("/", "text/html",
           R"(<html><head><link rel="icon" type="image/png" sizes="64x64" href="/icon.png"></head></html>)");
  site.Put("/icon.png", "image/png", icon);
  nlohmann::json updated = Api("/api/updateProfile?handle=" + handle + "&password=feed-pass&displayName=Example%20Tech" +
                               "&description=All%20about%20tech&faviconUrl=" + site.Url());
  // nlohmann::json sorts its keys, so comparing the dump pins the complete set of fields whatever
  // order the API sent them in.
  EXPECT_EQ(updated.dump(), R"({"displayName":"Example Tech","handle":")" + handle + R"(","hasAvatar":true,"status":"updated"})");
  nlohmann::json profile = Profile(did);
  EXPECT_EQ(profile["displayName"], "Example Tech");
  EXPECT_EQ(profile["description"], "All about tech");
  EXPECT_EQ(profile["avatar"]["mimeType"], "image/png");
  // An equal byte count shows that the icon was not encoded again at another size.
  EXPECT_EQ(profile["avatar"]["size"], static_cast<int64_t>(icon.size()));
  EXPECT_EQ(profile["banner"]["ref"], pds::BlobRefJson(*banner)["ref"]);

  // Refresh from the feeds table: title, address and description, same icon.
  tdb_.Run("INSERT INTO feeds (url, title, description, site_url, publish_status, publish_account) VALUES "
           "('example.com/technology', 'Example Technology', '<p>Gadgets &amp; code</p>', '" + site.Url() +
           "', 'pass', '" + handle + "')");
  // No handle is passed here: the account comes from publish_account in the row just inserted, and
  // the icon from its site_url.
  nlohmann::json refreshed = Api("/api/refreshProfiles?password=feed-pass");
  EXPECT_EQ(refreshed.dump(), R"({"message":"profiles refreshed","success":true})");
  profile = Profile(did);
  EXPECT_EQ(profile["displayName"], "Example Technology");
  // The feed's address gets a scheme and a blank line after it; the markup is stripped and "&amp;"
  // decoded.
  EXPECT_EQ(profile["description"], "https://example.com/technology\n\nGadgets & code");
  EXPECT_EQ(profile["avatar"]["size"], static_cast<int64_t>(icon.size()));
  EXPECT_EQ(profile["banner"]["ref"], pds::BlobRefJson(*banner)["ref"]);

  // A wrong password is refused with the login error twice over.
  api::ApiReply refused = api_->Get("/api/updateProfile?handle=" + handle + "&password=wrong");
  EXPECT_EQ(refused.status, 401);
  // rfind with position 0 tests for a prefix; what follows it is the PDS's own wording.
  EXPECT_EQ(refused.body.rfind("auth failed: auth failed: 401 Unauthorized - ", 0), 0u) << refused.body;
}

TEST_F(AccountsEndToEnd, HandlesThePdsRefuses) {
  for (const char* bad : {"abc.feeds.test", "ab.test"}) {
    api::ApiReply res = api_->Get(std::string("/api/createAccount?handle=") + bad + "&password=p&pdsAdminPassword=" +
                                  e2e::AdminPassword());
    // The PDS answers 400, but the API reports 500 and carries the PDS status in its message.
    EXPECT_EQ(res.status, 500);
    EXPECT_EQ(res.body.rfind("create account failed: create account failed: 400 Bad Request - ", 0), 0u) << res.body;
  }
}

}  // namespace
