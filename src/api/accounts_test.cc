// The account and profile routes over real HTTP, against a fake PDS named by
// the pds parameter (the configured PDS is a closed port).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <thread>

#include "api/server.h"
#include "api/api_harness.h"
#include "tests/support/fake_pds.h"
#include "tests/support/static_site.h"
#include "tests/support/pg.h"
#include "tests/support/stdout_capture.h"

namespace {

using testsupport::FakePds;
using testsupport::RecordedRequest;

const std::string kClosed = "http://127.0.0.1:1";
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'p');
const std::string kSession = R"({"did":"did:plc:acct","handle":"a.feeds.test","accessJwt":"acctok","refreshJwt":"r"})";
const std::string kNewAccount = R"({"did":"did:plc:new","handle":"a.feeds.test","accessJwt":"newtok","refreshJwt":"r"})";

testsupport::Reply Json(int status, std::string body) { return testsupport::JsonReply(status, std::move(body)); }

using Reply = api::ApiReply;

// Sets or clears an environment variable and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(saved_ ? saved_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Set(const char* value) {
    if (value) {
      ::setenv(name_, value, 1);
    } else {
      ::unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> saved_;
};

// A site whose root page declares a PNG icon, or none.
std::unique_ptr<testsupport::StaticSite> IconSite(bool with_icon) {
  auto site = std::make_unique<testsupport::StaticSite>();
  if (with_icon) {
    site->Put("/", "text/html", R"(<html><head><link rel="icon" sizes="64x64" href="/i.png"></head></html>)");
    site->Put("/i.png", "image/png", kPng);
  } else {
    site->Put("/", "text/html", "<html><head><title>no icon</title></head></html>");
  }
  return site;
}

std::vector<std::string> Paths(const FakePds& pds) {
  std::vector<std::string> paths;
  for (const RecordedRequest& r : pds.requests()) paths.push_back(r.path);
  return paths;
}

// The first request to the XRPC method nsid, or an empty one.
RecordedRequest Sent(const FakePds& pds, const std::string& nsid) {
  for (const RecordedRequest& r : pds.requests()) {
    if (r.path == "/xrpc/" + nsid) return r;
  }
  return {};
}

class AccountsApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config::Settings settings = api::TestSettings();
    settings.feed_password = "feedpw";
    // The favicon service is a closed port, so only a site's own icon counts.
    api_ = std::make_unique<api::ApiHarness>(db_, settings,
                                             favicon::FaviconOptions{kClosed, std::chrono::seconds(2), 10 << 20});
  }

  Reply Call(const std::string& method, const std::string& target, const std::string& body = "") {
    return api_->Call(method, target, {}, body);
  }
  // route?query&pds=<pds>
  Reply Get(const std::string& route, const std::string& query, const FakePds& pds) {
    return Call("GET", route + "?" + query + "&pds=" + pds.url());
  }

  // A directory account in the environment would add calls to every
  // account creation; tests that want one set it.
  ScopedEnv dir_handle_{"DIRECTORY_HANDLE", nullptr};
  ScopedEnv dir_password_{"DIRECTORY_PASSWORD", nullptr};
  testsupport::TestDatabase tdb_;
  db::DB db_{tdb_.conninfo(), db::PoolOptions{}};
  std::unique_ptr<api::ApiHarness> api_;
};

TEST_F(AccountsApiTest, CreateAccountNeedsHandleAndPassword) {
  FakePds pds;
  for (const char* query : {"", "handle=a.feeds.test", "password=pw", "handle=&password=pw"}) {
    Reply r = Get("/api/createAccount", query, pds);
    EXPECT_EQ(r.status, 400) << query;
    EXPECT_EQ(r.body, "handle and password parameters required\n") << query;
    EXPECT_EQ(r.content_type, "text/plain; charset=utf-8");
  }
  EXPECT_TRUE(pds.requests().empty());
}

TEST_F(AccountsApiTest, CreateAccountInviteCodesAndEmail) {
  struct Case {
    std::string query;
    std::vector<std::string> paths;
    std::string account_body;
  } cases[] = {
      {"handle=a.feeds.test&password=pw",
       {"/xrpc/com.atproto.server.createAccount"},
       R"({"email":"a.feeds.test@feeds.test","handle":"a.feeds.test","password":"pw"})"},
      {"handle=a.feeds.test&password=pw&email=ops%40example.org",
       {"/xrpc/com.atproto.server.createAccount"},
       R"({"email":"ops@example.org","handle":"a.feeds.test","password":"pw"})"},
      {"handle=a.feeds.test&password=pw&pdsAdminPassword=secret",
       {"/xrpc/com.atproto.server.createInviteCode", "/xrpc/com.atproto.server.createAccount"},
       R"({"email":"a.feeds.test@feeds.test","handle":"a.feeds.test","inviteCode":"made-1","password":"pw"})"},
      {"handle=a.feeds.test&password=pw&pdsAdminPassword=secret&inviteCode=given-1",
       {"/xrpc/com.atproto.server.createAccount"},
       R"({"email":"a.feeds.test@feeds.test","handle":"a.feeds.test","inviteCode":"given-1","password":"pw"})"},
      {"handle=a.feeds.test&password=pw&inviteCode=given-1",
       {"/xrpc/com.atproto.server.createAccount"},
       R"({"email":"a.feeds.test@feeds.test","handle":"a.feeds.test","inviteCode":"given-1","password":"pw"})"},
  };
  for (const Case& c : cases) {
    FakePds pds;
    pds.Answer("/xrpc/com.atproto.server.createInviteCode", Json(200, R"({"code":"made-1"})"));
    pds.Answer("/xrpc/com.atproto.server.createAccount", Json(200, kNewAccount));
    Reply r = Get("/api/createAccount", c.query, pds);
    EXPECT_EQ(r.status, 200) << c.query;
    EXPECT_EQ(Paths(pds), c.paths) << c.query;
    EXPECT_EQ(Sent(pds, "com.atproto.server.createAccount").body, c.account_body) << c.query;
    if (c.paths.size() == 2) {
      RecordedRequest invite = Sent(pds, "com.atproto.server.createInviteCode");
      EXPECT_EQ(invite.Header("Authorization"), "Basic YWRtaW46c2VjcmV0");  // admin:secret
      EXPECT_EQ(invite.body, R"({"useCount":1})");
    }
  }
}

TEST_F(AccountsApiTest, CreateAccountRepliesWithTheHandleThePdsReturned) {
  FakePds pds;
  pds.Answer("/xrpc/com.atproto.server.createAccount", Json(200, kNewAccount));
  Reply r = Get("/api/createAccount", "handle=A.Feeds.Test&password=pw", pds);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "application/json");
  EXPECT_EQ(r.body, R"({"did":"did:plc:new","handle":"a.feeds.test","status":"created"})" "\n");
}

TEST_F(AccountsApiTest, CreateAccountFailures) {
  struct Case {
    std::string query, path;
    testsupport::Reply answer;
    std::string body;
    size_t requests;
  } cases[] = {
      {"handle=a.feeds.test&password=pw&pdsAdminPassword=wrong", "/xrpc/com.atproto.server.createInviteCode",
       Json(401, "bad admin"), "create invite failed: create invite failed: 401 Unauthorized - bad admin\n", 1},
      {"handle=a.feeds.test&password=pw", "/xrpc/com.atproto.server.createAccount",
       Json(400, R"({"error":"HandleNotAvailable"})"),
       "create account failed: create account failed: 400 Bad Request - {\"error\":\"HandleNotAvailable\"}\n", 1},
      {"handle=a.feeds.test&password=pw&pdsAdminPassword=secret", "/xrpc/com.atproto.server.createAccount",
       Json(400, "taken"), "create account failed: create account failed: 400 Bad Request - taken\n", 2},
  };
  for (const Case& c : cases) {
    FakePds pds;
    pds.Answer("/xrpc/com.atproto.server.createInviteCode", Json(200, R"({"code":"made-1"})"));
    pds.Answer(c.path, c.answer);
    Reply r = Get("/api/createAccount", c.query, pds);
    EXPECT_EQ(r.status, 500) << c.query;
    EXPECT_EQ(r.body, c.body) << c.query;
    EXPECT_EQ(r.content_type, "text/plain; charset=utf-8");
    EXPECT_EQ(pds.requests().size(), c.requests) << c.query;
  }
}

TEST_F(AccountsApiTest, DirectoryFollowFailureIsOnlyLogged) {
  ::setenv("DIRECTORY_HANDLE", "directory.test", 1);
  ::setenv("DIRECTORY_PASSWORD", "dirpw", 1);
  const std::string kDirSession = R"({"did":"did:plc:dir","handle":"directory.test","accessJwt":"dirtok","refreshJwt":"r"})";
  struct Case {
    testsupport::Reply login, follow;
    std::vector<std::string> lines;
  } cases[] = {
      {Json(401, "no"), Json(200, "{}"),
       {"API: directory follow failed for A.Feeds.Test: directory login failed: auth failed: 401 Unauthorized - no"}},
      {Json(200, kDirSession), Json(500, "nope"),
       {"API: directory follow failed for A.Feeds.Test: follow failed: 500 Internal Server Error - nope"}},
      {Json(200, kDirSession), Json(200, R"({"uri":"at://did:plc:dir/app.bsky.graph.follow/x","cid":"c"})"), {}},
  };
  for (const Case& c : cases) {
    FakePds pds;
    pds.Answer("/xrpc/com.atproto.server.createAccount", Json(200, kNewAccount));
    pds.Answer("/xrpc/com.atproto.server.createSession", c.login);
    pds.Answer("/xrpc/com.atproto.repo.createRecord", c.follow);
    testsupport::StdoutCapture out;
    Reply r = Get("/api/createAccount", "handle=A.Feeds.Test&password=pw", pds);
    EXPECT_EQ(out.Lines(), c.lines);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"did":"did:plc:new","handle":"a.feeds.test","status":"created"})" "\n");
    EXPECT_EQ(Sent(pds, "com.atproto.server.createSession").body,
              R"({"identifier":"directory.test","password":"dirpw"})");
    if (c.login.status == 200) {
      RecordedRequest follow = Sent(pds, "com.atproto.repo.createRecord");
      EXPECT_EQ(follow.Header("Authorization"), "Bearer dirtok");
      EXPECT_NE(follow.body.find(R"("repo":"did:plc:dir")"), std::string::npos) << follow.body;
      EXPECT_NE(follow.body.find(R"("subject":"did:plc:new")"), std::string::npos) << follow.body;
    }
  }
}

TEST_F(AccountsApiTest, UpdateProfileNeedsHandleAndPasswordAndALogin) {
  FakePds pds;
  for (const char* query : {"", "handle=a.feeds.test", "password=pw&displayName=x"}) {
    Reply r = Get("/api/updateProfile", query, pds);
    EXPECT_EQ(r.status, 400) << query;
    EXPECT_EQ(r.body, "handle and password parameters required\n") << query;
  }
  EXPECT_TRUE(pds.requests().empty());

  pds.Answer("/xrpc/com.atproto.server.createSession",
             Json(401, R"({"error":"AuthenticationRequired","message":"Invalid identifier or password"})"));
  Reply r = Get("/api/updateProfile", "handle=a.feeds.test&password=wrong&displayName=x", pds);
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body,
            "auth failed: auth failed: 401 Unauthorized - "
            R"({"error":"AuthenticationRequired","message":"Invalid identifier or password"})" "\n");
  EXPECT_EQ(Paths(pds), std::vector<std::string>{"/xrpc/com.atproto.server.createSession"});
}

TEST_F(AccountsApiTest, UpdateProfileWithNothingGivenWritesTheCurrentProfileBack) {
  FakePds pds;
  pds.Answer("/xrpc/com.atproto.server.createSession", Json(200, kSession));
  pds.Answer("/xrpc/com.atproto.repo.getRecord",
             Json(200, R"({"uri":"at://did:plc:acct/app.bsky.actor.profile/self","cid":"bafyold","value":)"
                       R"({"$type":"app.bsky.actor.profile","avatar":{"$type":"blob","mimeType":"image/png",)"
                       R"("ref":{"$link":"bafkold"},"size":10},"description":"Old words","displayName":"Old Name"}})"));
  pds.Answer("/xrpc/com.atproto.repo.putRecord", Json(200, R"({"uri":"at://x","cid":"bafynew"})"));
  Reply r = Get("/api/updateProfile", "handle=a.feeds.test&password=pw", pds);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "application/json");
  EXPECT_EQ(r.body, R"({"displayName":"","handle":"a.feeds.test","hasAvatar":false,"status":"updated"})" "\n");
  EXPECT_EQ(Paths(pds), (std::vector<std::string>{"/xrpc/com.atproto.server.createSession",
                                                   "/xrpc/com.atproto.repo.getRecord",
                                                   "/xrpc/com.atproto.repo.putRecord"}));
  EXPECT_EQ(Sent(pds, "com.atproto.server.createSession").body,
            R"({"identifier":"a.feeds.test","password":"pw"})");
  EXPECT_EQ(Sent(pds, "com.atproto.repo.putRecord").body,
            R"({"collection":"app.bsky.actor.profile","record":{"$type":"app.bsky.actor.profile",)"
            R"("avatar":{"$type":"blob","mimeType":"image/png","ref":{"$link":"bafkold"},"size":10},)"
            R"("description":"Old words","displayName":"Old Name"},"repo":"did:plc:acct","rkey":"self",)"
            R"("swapRecord":"bafyold"})");
}

TEST_F(AccountsApiTest, UpdateProfileUploadsTheSiteIconAsAvatar) {
  auto site = IconSite(true);
  FakePds pds;
  pds.Answer("/xrpc/com.atproto.server.createSession", Json(200, kSession));
  pds.Answer("/xrpc/com.atproto.repo.getRecord", Json(400, R"({"error":"RecordNotFound"})"));
  pds.Answer("/xrpc/com.atproto.repo.uploadBlob",
             Json(200, R"({"blob":{"$type":"blob","ref":{"$link":"bafkicon"},"mimeType":"image/png","size":72}})"));
  pds.Answer("/xrpc/com.atproto.repo.putRecord", Json(200, R"({"uri":"at://x","cid":"c"})"));
  Reply r = Get("/api/updateProfile",
                "handle=a.feeds.test&password=pw&displayName=New%20Name&description=About%20it&faviconUrl=" + site->Url(),
                pds);
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, R"({"displayName":"New Name","handle":"a.feeds.test","hasAvatar":true,"status":"updated"})" "\n");
  RecordedRequest upload = Sent(pds, "com.atproto.repo.uploadBlob");
  EXPECT_EQ(upload.body, kPng);
  EXPECT_EQ(upload.Header("Content-Type"), "image/png");
  EXPECT_EQ(upload.Header("Authorization"), "Bearer acctok");
  EXPECT_EQ(Sent(pds, "com.atproto.repo.putRecord").body,
            R"({"collection":"app.bsky.actor.profile","record":{"$type":"app.bsky.actor.profile",)"
            R"("avatar":{"$type":"blob","ref":{"$link":"bafkicon"},"mimeType":"image/png","size":72},)"
            R"("description":"About it","displayName":"New Name"},"repo":"did:plc:acct","rkey":"self"})");
}

TEST_F(AccountsApiTest, UpdateProfileFailures) {
  auto with_icon = IconSite(true);
  auto without_icon = IconSite(false);
  struct Case {
    std::string name, site, path;
    testsupport::Reply answer;
    int status;
    std::string body;  // a prefix when it ends in ": "
    std::vector<std::string> not_sent;
  } cases[] = {
      {"fetch", without_icon->Url(), "", {}, 400, "fetch favicon failed: ",
       {"/xrpc/com.atproto.repo.uploadBlob", "/xrpc/com.atproto.repo.putRecord"}},
      {"upload", with_icon->Url(), "/xrpc/com.atproto.repo.uploadBlob", Json(413, "too big"), 500,
       "upload favicon failed: upload blob failed: 413 Payload Too Large - too big\n",
       {"/xrpc/com.atproto.repo.putRecord"}},
      {"write", with_icon->Url(), "/xrpc/com.atproto.repo.putRecord", Json(409, R"({"error":"InvalidSwap"})"), 500,
       "update profile failed: update profile failed: 409 Conflict - {\"error\":\"InvalidSwap\"}\n", {}},
  };
  for (const Case& c : cases) {
    FakePds pds;
    pds.Answer("/xrpc/com.atproto.server.createSession", Json(200, kSession));
    pds.Answer("/xrpc/com.atproto.repo.getRecord", Json(400, R"({"error":"RecordNotFound"})"));
    pds.Answer("/xrpc/com.atproto.repo.uploadBlob",
               Json(200, R"({"blob":{"$type":"blob","ref":{"$link":"bafkicon"},"mimeType":"image/png","size":72}})"));
    pds.Answer("/xrpc/com.atproto.repo.putRecord", Json(200, R"({"uri":"at://x","cid":"c"})"));
    if (!c.path.empty()) pds.Answer(c.path, c.answer);
    Reply r = Get("/api/updateProfile", "handle=a.feeds.test&password=pw&displayName=N&faviconUrl=" + c.site, pds);
    EXPECT_EQ(r.status, c.status) << c.name;
    if (c.body.ends_with(": ")) {
      EXPECT_TRUE(r.body.starts_with(c.body) && r.body.size() > c.body.size() + 1) << c.name << ": " << r.body;
    } else {
      EXPECT_EQ(r.body, c.body) << c.name;
    }
    for (const std::string& path : c.not_sent) {
      for (const RecordedRequest& sent : pds.requests()) EXPECT_NE(sent.path, path) << c.name;
    }
  }
}

TEST_F(AccountsApiTest, RefreshProfilesUsesTheRequestPassword) {
  FakePds pds;
  Reply missing = Get("/api/refreshProfiles", "", pds);
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(missing.body, "password parameter required\n");
  EXPECT_TRUE(pds.requests().empty());

  tdb_.Run("INSERT INTO feeds (url, publish_status, publish_account) VALUES "
           "('a.com/feed', 'pass', 'a.feeds.test'), ('b.com/feed', 'skip', 'b.feeds.test')");
  pds.Answer("/xrpc/com.atproto.server.createSession", Json(401, "no"));
  const std::string kDone = R"({"message":"profiles refreshed","success":true})" "\n";
  testsupport::StdoutCapture out;
  Reply r = Get("/api/refreshProfiles", "password=reqpw", pds);
  EXPECT_EQ(out.Lines().size(), 2u);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "application/json");
  EXPECT_EQ(r.body, kDone);
  std::vector<std::string> logins;
  for (const RecordedRequest& sent : pds.requests()) logins.push_back(sent.body);
  std::sort(logins.begin(), logins.end());
  EXPECT_EQ(logins, (std::vector<std::string>{R"({"identifier":"a.feeds.test","password":"reqpw"})",
                                               R"({"identifier":"b.feeds.test","password":"reqpw"})"}));

  db_.Close();
  testsupport::StdoutCapture quiet;
  EXPECT_EQ(Get("/api/refreshProfiles", "password=reqpw", pds).body, kDone);
}

TEST_F(AccountsApiTest, FormBodiesAreNotRead) {
  FakePds pds;
  struct Case {
    std::string route, form, message;
  } cases[] = {
      {"/api/createAccount", "handle=a.feeds.test&password=pw", "handle and password parameters required\n"},
      {"/api/updateProfile", "handle=a.feeds.test&password=pw", "handle and password parameters required\n"},
      {"/api/refreshProfiles", "password=pw", "password parameter required\n"},
  };
  for (const Case& c : cases) {
    Reply r = Call("POST", c.route + "?pds=" + pds.url(), c.form);
    EXPECT_EQ(r.status, 400) << c.route;
    EXPECT_EQ(r.body, c.message) << c.route;
  }
  EXPECT_TRUE(pds.requests().empty());
}

}  // namespace
