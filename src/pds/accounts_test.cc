/*
 * Checks the account calls against a fake PDS: a test registers a reply for a path, makes the
 * call, then compares the recorded requests and the returned value or error text. The base fixture
 * joins a FakePds and a Publisher aimed at it, and a derived one adds the two directory variables.
 * Expected bodies are written out as literals, so a change in member order or escaping shows up as
 * a failure.
 */
#include "pds/accounts.h"

#include <stdlib.h>

#include <ctime>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "tests/support/fake_pds.h"

namespace pds {
namespace {

using namespace std::chrono_literals;
using testsupport::FakePds;
using testsupport::RecordedRequest;
using testsupport::Reply;

constexpr char kInvitePath[] = "/xrpc/com.atproto.server.createInviteCode";
constexpr char kAccountPath[] = "/xrpc/com.atproto.server.createAccount";
constexpr char kRecordPath[] = "/xrpc/com.atproto.repo.createRecord";
constexpr char kLoginPath[] = "/xrpc/com.atproto.server.createSession";

std::set<std::string> HeaderNames(const RecordedRequest& req) { return req.HeaderNames(); }

Reply Answer(int status, std::string body) { return testsupport::JsonReply(status, std::move(body)); }

// The current UTC time, whole seconds, formatted apart from the code under test.
std::string UtcNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // gmtime_r converts to UTC whatever TZ says, which lets the time zone test use this as its
  // reference. The text has 20 characters, so buf has room to spare.
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Sets or clears one environment variable for a test's lifetime. tzset()
// keeps the C library's zone in step when the variable is TZ.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before Set runs, because the pointer from getenv may stop being
    // valid once the variable is changed.
    if (const char* old = getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // No value unsets the variable, while an empty string sets it to empty. Repeated calls are fine,
  // since the destructor returns to the value found at construction.
  void Set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
    tzset();
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class AccountsTest : public ::testing::Test {
 protected:
  // Must stay declared before publisher: members are initialized in declaration order, and
  // publisher's initializer asks fake for its URL.
  FakePds fake;
  Publisher publisher{fake.url(), net::HttpClient(XrpcClientOptions(1s))};
};

// --- CreateInviteCode ---

TEST_F(AccountsTest, InviteRequestCarriesAdminBasicAuth) {
  fake.Answer(kInvitePath, Answer(200, R"({"code":"pds-example-abcde-12345"})"));
  struct Case {
    std::string password;
    int use_count;
    std::string body, authorization;
  };
  // Basic credentials are the base64 of user, colon and password. "admin:" is six bytes and fills
  // exactly eight base64 characters, so all three values begin with YWRtaW46 and the empty
  // password adds nothing after it. The second password has a colon, a space and a two-byte UTF-8
  // letter, which must pass through unchanged.
  const std::vector<Case> cases = {
      {"s3cret", 1, R"({"useCount":1})", "Basic YWRtaW46czNjcmV0"},
      {"pa:ss w\xc3\xb6rd", 25, R"({"useCount":25})", "Basic YWRtaW46cGE6c3Mgd8O2cmQ="},
      {"", 0, R"({"useCount":0})", "Basic YWRtaW46"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.body);
    Result<std::string> code = CreateInviteCode(publisher, c.password, c.use_count);
    ASSERT_TRUE(code.has_value()) << code.error().message;
    EXPECT_EQ(*code, "pds-example-abcde-12345");

    RecordedRequest got = fake.requests().at(i);
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.path, kInvitePath);
    EXPECT_EQ(got.query, "");
    EXPECT_EQ(got.body, c.body);
    EXPECT_EQ(HeaderNames(got),
              (std::set<std::string>{"Authorization", "Content-Length", "Content-Type", "Host"}));
    EXPECT_EQ(got.Header("Content-Type"), "application/json");
    EXPECT_EQ(got.Header("Content-Length"), std::to_string(got.body.size()));
    EXPECT_EQ(got.Header("Authorization"), c.authorization);
  }
}

TEST_F(AccountsTest, InviteAnswers) {
  struct Case {
    int status;
    std::string body;
    bool ok;
    std::string want;  // the code, or the error text ("" when only its absence of prefix matters)
  };
  // A missing and a null code both give "", but a number is refused. Bodies that are not JSON, the
  // empty one included, fail in parsing. Status 201 fails although its body holds a good code,
  // because only 200 counts as success.
  const std::vector<Case> cases = {
      {200, R"({"code":"abc","extra":[1]})", true, "abc"},
      {200, "{}", true, ""},
      {200, R"({"code":null})", true, ""},
      {200, R"({"code":7})", false, ""},
      {200, "<html>bad gateway</html>", false, ""},
      {200, "", false, ""},
      {401, R"({"error":"Unauthorized","message":"Invalid admin password"})", false,
       R"(create invite failed: 401 Unauthorized - {"error":"Unauthorized","message":"Invalid admin password"})"},
      {201, R"({"code":"abc"})", false, R"(create invite failed: 201 Created - {"code":"abc"})"},
      {500, "", false, "create invite failed: 500 Internal Server Error - "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    fake.Answer(kInvitePath, Answer(c.status, c.body));
    Result<std::string> code = CreateInviteCode(publisher, "pw", 1);
    // ASSERT rather than EXPECT, because the branches below read either the value or the error and
    // must not touch the one that is absent.
    ASSERT_EQ(code.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*code, c.want);
    } else if (!c.want.empty()) {
      EXPECT_EQ(code.error().message, c.want);
    } else {
      // The call itself succeeded with 200 here, so the error comes from reading the body and must
      // not carry the prefix of a refused call.
      EXPECT_FALSE(code.error().message.empty());
      EXPECT_FALSE(code.error().message.starts_with("create invite failed"))
          << code.error().message;
    }
  }
}

// --- CreateAccount ---

TEST_F(AccountsTest, AccountBodyAndHeaders) {
  fake.Answer(kAccountPath, Answer(200, "{}"));
  struct Case {
    std::string handle, email, password, invite, body;
  };
  const std::vector<Case> cases = {
      {"news.feeds.example", "news@feeds.example", "pw", "code-1",
       R"({"email":"news@feeds.example","handle":"news.feeds.example","inviteCode":"code-1","password":"pw"})"},
      {"news.feeds.example", "news@feeds.example", "pw", "",
       R"({"email":"news@feeds.example","handle":"news.feeds.example","password":"pw"})"},
      {"h", "", "pw", "c", R"({"email":"","handle":"h","inviteCode":"c","password":"pw"})"},
      {"", "", "", "", R"({"email":"","handle":"","password":""})"},
      {"a<b>", "x&y", "q\"\xff", "i>",
       R"({"email":"x\u0026y","handle":"a\u003cb\u003e","inviteCode":"i\u003e","password":"q\"\ufffd"})"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.body);
    ASSERT_TRUE(CreateAccount(publisher, c.handle, c.email, c.password, c.invite).has_value());
    RecordedRequest got = fake.requests().at(i);
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.path, kAccountPath);
    EXPECT_EQ(got.body, c.body);
    // The call sets neither basic_auth nor bearer, so no Authorization header may appear.
    EXPECT_EQ(HeaderNames(got), (std::set<std::string>{"Content-Length", "Content-Type", "Host"}));
    EXPECT_EQ(got.Header("Content-Type"), "application/json");
    EXPECT_EQ(got.Header("Content-Length"), std::to_string(got.body.size()));
  }
}

TEST_F(AccountsTest, AccountAnswers) {
  struct Case {
    int status;
    std::string body;
    bool ok;
    std::string want_error;  // "" when only the absence of the prefix matters
  };
  const std::vector<Case> cases = {
      {200, R"({"did":"did:plc:new","handle":"news.feeds.example","accessJwt":"a","refreshJwt":"r"})",
       true, ""},
      {200, "not json", false, ""},
      {200, R"({"did":["x"]})", false, ""},
      {201, R"({"did":"did:plc:new"})", false, R"(create account failed: 201 Created - {"did":"did:plc:new"})"},
      {400, R"({"error":"HandleNotAvailable","message":"Handle already taken"})", false,
       R"(create account failed: 400 Bad Request - {"error":"HandleNotAvailable","message":"Handle already taken"})"},
      {500, "", false, "create account failed: 500 Internal Server Error - "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    fake.Answer(kAccountPath, Answer(c.status, c.body));
    Result<PDSSession> session = CreateAccount(publisher, "news.feeds.example", "", "pw", "");
    ASSERT_EQ(session.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(session->DID, "did:plc:new");
      EXPECT_EQ(session->Handle, "news.feeds.example");
      EXPECT_EQ(session->AccessJwt, "a");
      EXPECT_EQ(session->RefreshJwt, "r");
    } else if (!c.want_error.empty()) {
      EXPECT_EQ(session.error().message, c.want_error);
    } else {
      EXPECT_FALSE(session.error().message.empty());
      EXPECT_FALSE(session.error().message.starts_with("create account failed"))
          << session.error().message;
    }
  }
}

// --- FollowAccount ---

PDSSession Follower() {
  // Of the two tokens only AccessJwt belongs in a follow request. They differ, so sending the
  // refresh token by mistake would fail CheckFollow's bearer comparison.
  PDSSession s;
  s.DID = "did:plc:directory";
  s.Handle = "directory.feeds.example";
  s.AccessJwt = "access-token";
  s.RefreshJwt = "refresh-token";
  return s;
}

// Checks one follow request and returns its "createdAt".
std::string CheckFollow(const RecordedRequest& got, const std::string& repo,
                        const std::string& subject, const std::string& bearer) {
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.path, kRecordPath);
  EXPECT_EQ(HeaderNames(got),
            (std::set<std::string>{"Authorization", "Content-Length", "Content-Type", "Host"}));
  EXPECT_EQ(got.Header("Content-Type"), "application/json");
  EXPECT_EQ(got.Header("Content-Length"), std::to_string(got.body.size()));
  EXPECT_EQ(got.Header("Authorization"), "Bearer " + bearer);

  // The body is fixed except for the date, so it is matched as a head that ends with the opening
  // quote of createdAt's value and a tail that starts with the closing one. Keys are sorted at
  // both levels, and "$type" comes first because $ sorts before letters.
  const std::string head =
      R"({"collection":"app.bsky.graph.follow","record":{"$type":"app.bsky.graph.follow","createdAt":")";
  const std::string tail = R"(","subject":")" + subject + R"("},"repo":")" + repo + R"("})";
  const std::string& body = got.body;
  // The size test is needed because head ends with the same quote character that tail starts with.
  // A body in which they share that quote would pass both other checks yet be one character short,
  // and the unsigned subtraction below would wrap around.
  if (!body.starts_with(head) || !body.ends_with(tail) || body.size() < head.size() + tail.size()) {
    ADD_FAILURE() << "follow body: " << body;
    return "";
  }
  return body.substr(head.size(), body.size() - head.size() - tail.size());
}

// POSIX counts TZ offsets westward, so XYZ-14 is 14 hours ahead of UTC: 10:00 UTC is already
// midnight of the next day there. A local date would therefore land past the upper bound.
TEST_F(AccountsTest, FollowSendsOneRecordDatedNowInUtc) {
  // A zone far from UTC: the date must not follow it.
  ScopedEnv tz("TZ", "XYZ-14");
  fake.Answer(kRecordPath, Answer(200, R"({"uri":"at://did:plc:directory/app.bsky.graph.follow/3k","cid":"c"})"));
  std::string before = UtcNow();
  ASSERT_TRUE(FollowAccount(publisher, Follower(), "did:plc:target").has_value());
  std::string after = UtcNow();

  ASSERT_EQ(fake.requests().size(), 1u);
  std::string created_at =
      CheckFollow(fake.requests()[0], "did:plc:directory", "did:plc:target", "access-token");
  // Ten characters for the date, one for T, eight for the time and one for Z make 20, which leaves
  // no room for fractions of a second. With this fixed width, largest unit first, comparing the
  // strings below compares the times.
  EXPECT_EQ(created_at.size(), 20u) << created_at;
  EXPECT_TRUE(created_at.ends_with("Z")) << created_at;
  EXPECT_GE(created_at, before);
  EXPECT_LE(created_at, after);
}

// Nothing looks for an existing follow, so the same pair of accounts gives two requests.
TEST_F(AccountsTest, FollowTwiceMakesTwoRecords) {
  fake.Answer(kRecordPath, Answer(200, "{}"));
  ASSERT_TRUE(FollowAccount(publisher, Follower(), "did:plc:target").has_value());
  ASSERT_TRUE(FollowAccount(publisher, Follower(), "did:plc:target").has_value());
  std::vector<RecordedRequest> got = fake.requests();
  ASSERT_EQ(got.size(), 2u);
  for (const RecordedRequest& req : got) {
    CheckFollow(req, "did:plc:directory", "did:plc:target", "access-token");
  }
}

TEST_F(AccountsTest, FollowAnswers) {
  struct Case {
    int status;
    std::string body;
    bool ok;
    std::string want_error;
  };
  const std::vector<Case> cases = {
      // A success answer is not read, so its body does not matter.
      {200, "not json at all", true, ""},
      {200, "", true, ""},
      {201, R"({"uri":"at://x"})", false, R"(follow failed: 201 Created - {"uri":"at://x"})"},
      {400, R"({"error":"InvalidRequest"})", false, R"(follow failed: 400 Bad Request - {"error":"InvalidRequest"})"},
      {401, "", false, "follow failed: 401 Unauthorized - "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    fake.Answer(kRecordPath, Answer(c.status, c.body));
    Status followed = FollowAccount(publisher, Follower(), "did:plc:target");
    ASSERT_EQ(followed.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(followed.error().message, c.want_error);
    }
  }
}

// --- FollowAsDirectory ---

class DirectoryTest : public AccountsTest {
 protected:
  // Both variables return to their earlier values when the test ends, so settings from the
  // surrounding environment neither leak in nor get lost.
  ScopedEnv handle_{"DIRECTORY_HANDLE", "directory.feeds.example"};
  ScopedEnv password_{"DIRECTORY_PASSWORD", "dir-pw"};

  void AnswerLogin(int status, std::string body) { fake.Answer(kLoginPath, Answer(status, body)); }
};

// The follow after a login must use this did as its repo and this accessJwt as its bearer token,
// which ties the second request to the first answer.
constexpr char kDirectorySession[] =
    R"({"did":"did:plc:directory","handle":"directory.feeds.example","accessJwt":"dir-access","refreshJwt":"r"})";

TEST_F(DirectoryTest, LogsInThenFollows) {
  AnswerLogin(200, kDirectorySession);
  fake.Answer(kRecordPath, Answer(200, "{}"));
  Status followed = FollowAsDirectory(publisher, "did:plc:new");
  ASSERT_TRUE(followed.has_value()) << followed.error().message;

  std::vector<RecordedRequest> got = fake.requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].path, kLoginPath);
  EXPECT_EQ(got[0].body, R"({"identifier":"directory.feeds.example","password":"dir-pw"})");
  CheckFollow(got[1], "did:plc:directory", "did:plc:new", "dir-access");
}

TEST_F(DirectoryTest, MissingSettingSkipsSilently) {
  AnswerLogin(200, kDirectorySession);
  fake.Answer(kRecordPath, Answer(200, "{}"));
  struct Case {
    std::optional<std::string> handle, password;
  };
  // One unset or empty part is enough to skip, whatever the other holds. Unset and empty are
  // treated alike, because an unset variable falls back to "".
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt},
      {"directory.feeds.example", std::nullopt},
      {"directory.feeds.example", ""},
      {std::nullopt, "dir-pw"},
      {"", "dir-pw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle.value_or("<unset>") + " / " + c.password.value_or("<unset>"));
    handle_.Set(c.handle);
    password_.Set(c.password);
    EXPECT_TRUE(FollowAsDirectory(publisher, "did:plc:new").has_value());
  }
  // Replies were ready for both paths, so success alone would prove little. The empty list shows
  // that not even a login was sent.
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(DirectoryTest, SettingsAreReadAtEveryCall) {
  AnswerLogin(200, kDirectorySession);
  fake.Answer(kRecordPath, Answer(200, "{}"));
  handle_.Set(std::nullopt);
  ASSERT_TRUE(FollowAsDirectory(publisher, "did:plc:new").has_value());
  EXPECT_TRUE(fake.requests().empty());

  handle_.Set("other.feeds.example");
  ASSERT_TRUE(FollowAsDirectory(publisher, "did:plc:new").has_value());
  password_.Set("changed");
  ASSERT_TRUE(FollowAsDirectory(publisher, "did:plc:new").has_value());

  std::vector<RecordedRequest> got = fake.requests();
  // The skipped first call sends nothing, and each of the two later calls sends a login and then a
  // follow. That makes four requests, with the logins at 0 and 2.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].body, R"({"identifier":"other.feeds.example","password":"dir-pw"})");
  EXPECT_EQ(got[2].body, R"({"identifier":"other.feeds.example","password":"changed"})");
}

TEST_F(DirectoryTest, LoginFailureIsWrapped) {
  fake.Answer(kRecordPath, Answer(200, "{}"));
  struct Case {
    int status;
    std::string body, want;  // want "" : only the prefix is fixed (a parser error follows it)
  };
  // A refused login is reported as "auth failed: ...", and Wrap puts the directory prefix in
  // front. Status 201 is refused even with a complete session in its body, while 200 with a body
  // that is not JSON gives a parser error instead.
  const std::vector<Case> cases = {
      {401, R"({"error":"AuthenticationRequired","message":"Invalid identifier or password"})",
       R"(directory login failed: auth failed: 401 Unauthorized - {"error":"AuthenticationRequired","message":"Invalid identifier or password"})"},
      {201, kDirectorySession,
       std::string("directory login failed: auth failed: 201 Created - ") + kDirectorySession},
      {200, "<html>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    AnswerLogin(c.status, c.body);
    Status followed = FollowAsDirectory(publisher, "did:plc:new");
    ASSERT_FALSE(followed.has_value());
    if (!c.want.empty()) {
      EXPECT_EQ(followed.error().message, c.want);
    } else {
      const std::string& text = followed.error().message;
      EXPECT_TRUE(text.starts_with("directory login failed: ")) << text;
      EXPECT_GT(text.size(), std::string("directory login failed: ").size()) << text;
      EXPECT_FALSE(text.starts_with("directory login failed: auth failed")) << text;
    }
  }
  // The record path was ready to answer 200, so a follow sent in spite of a failed login would be
  // recorded and fail here.
  for (const RecordedRequest& req : fake.requests()) EXPECT_EQ(req.path, kLoginPath);
}

TEST_F(DirectoryTest, FollowFailureIsReturnedUnchanged) {
  AnswerLogin(200, kDirectorySession);
  fake.Answer(kRecordPath, Answer(500, R"({"error":"InternalServerError"})"));
  Status followed = FollowAsDirectory(publisher, "did:plc:new");
  ASSERT_FALSE(followed.has_value());
  // FollowAccount's error is passed on without Wrap, so the missing directory prefix tells a
  // caller that the login worked and the follow failed.
  EXPECT_EQ(followed.error().message,
            R"(follow failed: 500 Internal Server Error - {"error":"InternalServerError"})");
}

}  // namespace
}  // namespace pds
