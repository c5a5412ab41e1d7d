/*
 * Logs in through CreateSession against a scripted fake PDS and checks both directions: the exact
 * request that goes out, and how the answer becomes a PDSSession or an error text. The fake
 * answers by path and records what it receives, so a test scripts an answer, calls CreateSession,
 * then reads the result and the recorded requests. Errors fall into three groups told apart by
 * their prefix: a status other than 200 gives "auth failed", a failure before any status gives
 * "Post", and an unusable 200 body gives neither.
 */
#include "pds/publisher.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

#include <gtest/gtest.h>

#include "tests/support/fake_pds.h"
#include "tests/support/closed_port.h"

namespace pds {
namespace {

using namespace std::chrono_literals;
using testsupport::FakePds;
using testsupport::RecordedRequest;
using testsupport::Reply;

// Serves both as the key under which answers are scripted and as the tail of the URL that
// transport errors quote.
constexpr char kLoginPath[] = "/xrpc/com.atproto.server.createSession";

// As a set the names compare without regard to order.
std::set<std::string> HeaderNames(const RecordedRequest& req) { return req.HeaderNames(); }

Reply Answer(int status, std::string body) { return testsupport::JsonReply(status, std::move(body)); }

using testsupport::ClosedPort;

// The member order matters: publisher's initializer calls fake.url(), so fake must be declared,
// and so built, first. The one-second bound keeps the tests with a hanging server short.
class CreateSessionTest : public ::testing::Test {
 protected:
  FakePds fake;
  Publisher publisher{fake.url(), net::HttpClient(XrpcClientOptions(1s))};
};

TEST_F(CreateSessionTest, SendsTheLoginAndReadsTheSession) {
  // The email and active members have no field in PDSSession; unknown members must not make the
  // login fail.
  fake.Answer(kLoginPath, Answer(200, R"({"accessJwt":"acc","did":"did:plc:abc","handle":"news.feeds.example",)"
                                      R"("refreshJwt":"ref","email":"x@example.com","active":true})"));
  Result<PDSSession> session = CreateSession(publisher, "news.feeds.example", "s3cret");
  ASSERT_TRUE(session.has_value()) << session.error().message;
  EXPECT_EQ(session->DID, "did:plc:abc");
  EXPECT_EQ(session->Handle, "news.feeds.example");
  EXPECT_EQ(session->AccessJwt, "acc");
  EXPECT_EQ(session->RefreshJwt, "ref");

  std::vector<RecordedRequest> got = fake.requests();
  // Stops the test here if the count is wrong, since the checks below index got[0].
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].path, kLoginPath);
  EXPECT_EQ(got[0].query, "");
  EXPECT_EQ(got[0].body, R"({"identifier":"news.feeds.example","password":"s3cret"})");
  // The whole set is compared, so a client that adds a header of its own, such as Accept or
  // User-Agent, fails here, as would an Authorization header on a login.
  EXPECT_EQ(HeaderNames(got[0]), (std::set<std::string>{"Content-Length", "Content-Type", "Host"}));
  EXPECT_EQ(got[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(got[0].Header("Content-Length"), std::to_string(got[0].body.size()));
}

TEST_F(CreateSessionTest, BodyText) {
  fake.Answer(kLoginPath, Answer(200, "{}"));
  struct Case {
    std::string handle, password, body;
  };
  const std::vector<Case> cases = {
      {"h", "", R"({"identifier":"h","password":""})"},
      {"", "", R"({"identifier":"","password":""})"},
      {"a<b>&c", "q\"\\\n", R"({"identifier":"a\u003cb\u003e\u0026c","password":"q\"\\\n"})"},
      {"caf\xc3\xa9", "x\xff" "y", R"({"identifier":"café","password":"x\ufffdy"})"},
  };
  // One fake serves all cases and a login makes one request, so request i belongs to case i.
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].body);
    ASSERT_TRUE(CreateSession(publisher, cases[i].handle, cases[i].password).has_value());
    EXPECT_EQ(fake.requests().at(i).body, cases[i].body);
  }
}

// The 201 case carries a usable session and must still fail, because the status decides before the
// body is read. An empty body leaves the text ending in " - ", and the 500 case shows that an
// invalid byte and a newline pass through unaltered.
TEST_F(CreateSessionTest, OnlyStatus200Succeeds) {
  struct Case {
    int status;
    std::string body, want;
  };
  const std::vector<Case> cases = {
      {201, R"({"did":"did:plc:abc","accessJwt":"a"})",
       R"(auth failed: 201 Created - {"did":"did:plc:abc","accessJwt":"a"})"},
      {204, "", "auth failed: 204 No Content - "},
      {401, R"({"error":"AuthenticationRequired","message":"Invalid identifier or password"})",
       R"(auth failed: 401 Unauthorized - {"error":"AuthenticationRequired","message":"Invalid identifier or password"})"},
      {500, "upstream \xff broke\n", "auth failed: 500 Internal Server Error - upstream \xff broke\n"},
      {400, "", "auth failed: 400 Bad Request - "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // Replaces the answer scripted by the previous round for the same path.
    fake.Answer(kLoginPath, Answer(c.status, c.body));
    Result<PDSSession> session = CreateSession(publisher, "h", "p");
    ASSERT_FALSE(session.has_value());
    EXPECT_EQ(session.error().message, c.want);
  }
}

// The status is 200 here, so the body alone decides. Text that is no complete JSON object fails,
// and so does a member of the wrong type such as a number for did. A missing or null member reads
// as "", so "{}" gives a session whose fields are all empty: success does not prove that there is
// a DID or a token.
TEST_F(CreateSessionTest, AnswersThatAreNotASession) {
  struct Case {
    std::string body;
    bool ok;
    PDSSession want;
  };
  const std::vector<Case> cases = {
      {"<html>gateway</html>", false, {}},
      {"", false, {}},
      {R"({"did":"d")", false, {}},
      {"[1,2]", false, {}},
      {"null", false, {}},
      {R"({"did":5})", false, {}},
      {R"({"did":"d","handle":"h","accessJwt":"a"})", true, {"d", "h", "a", ""}},
      {R"({"did":null,"accessJwt":"a"})", true, {"", "", "a", ""}},
      {"{}", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    fake.Answer(kLoginPath, Answer(200, c.body));
    Result<PDSSession> session = CreateSession(publisher, "h", "p");
    ASSERT_EQ(session.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(session->DID, c.want.DID);
      EXPECT_EQ(session->Handle, c.want.Handle);
      EXPECT_EQ(session->AccessJwt, c.want.AccessJwt);
      EXPECT_EQ(session->RefreshJwt, c.want.RefreshJwt);
    } else {
      EXPECT_FALSE(session.error().message.empty());
      // The prefix belongs to the status rule; a parsing error must come without it.
      EXPECT_FALSE(session.error().message.starts_with("auth failed")) << session.error().message;
    }
  }
}

// The answer would take 60 seconds while the client gives up after one. No status has arrived by
// then, so the error names the method, the full URL and the transport's reason.
TEST_F(CreateSessionTest, HangingPdsGivesTheTimeOutUnprefixed) {
  Reply hang = Answer(200, "{}");
  hang.delay = 60s;
  fake.Answer(kLoginPath, hang);
  auto start = std::chrono::steady_clock::now();
  Result<PDSSession> session = CreateSession(publisher, "h", "p");
  ASSERT_FALSE(session.has_value());
  EXPECT_EQ(session.error().message, "Post \"" + fake.url() + kLoginPath + "\": Timeout was reached");
  // The limit lies well above the one-second time-out, so a slow machine passes, yet a client that
  // ignored its setting and waited the default 30 seconds would fail.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST_F(CreateSessionTest, BodyCutOffMidwayIsUsedAsRead) {
  Reply failure = Answer(500, "upstream broke");
  // "upstream" is 8 bytes long, so the rest of the text never arrives. The read ends with an error
  // that is dropped, and the message holds what came in.
  failure.stall_after = 8;
  fake.Answer(kLoginPath, failure);
  Result<PDSSession> session = CreateSession(publisher, "h", "p");
  ASSERT_FALSE(session.has_value());
  EXPECT_EQ(session.error().message, "auth failed: 500 Internal Server Error - upstream");

  Reply ok = Answer(200, R"({"did":"did:plc:abc"})");
  // Five bytes leave {"did as the body. The status is 200, so the failure comes from parsing the
  // cut text, neither from the status rule nor from the transport.
  ok.stall_after = 5;
  fake.Answer(kLoginPath, ok);
  session = CreateSession(publisher, "h", "p");
  ASSERT_FALSE(session.has_value());
  EXPECT_FALSE(session.error().message.starts_with("auth failed")) << session.error().message;
  EXPECT_FALSE(session.error().message.starts_with("Post ")) << session.error().message;
}

// A trailing slash in the host is not trimmed, so the path starts with two slashes, and the answer
// must be scripted under that doubled path to be found.
TEST_F(CreateSessionTest, HostIsUsedExactlyAsConfigured) {
  fake.Answer("/" + std::string(kLoginPath), Answer(200, R"({"did":"d"})"));
  Publisher slash(fake.url() + "/", net::HttpClient(XrpcClientOptions(1s)));
  Result<PDSSession> session = CreateSession(slash, "h", "p");
  ASSERT_TRUE(session.has_value()) << session.error().message;
  ASSERT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(fake.requests()[0].path, "//xrpc/com.atproto.server.createSession");
}

// Needs no fake, since no case gets as far as an answer. The host goes unchecked into the URL, so
// an empty one leaves a bare path, which then fails for lack of a scheme.
TEST(CreateSessionTransportTest, ErrorsBeforeAnyStatusPassUnchanged) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort());
  struct Case {
    std::string host, want;
  };
  const std::vector<Case> cases = {
      {closed, "Post \"" + closed + kLoginPath + "\": Couldn't connect to server"},
      {"", "Post \"/xrpc/com.atproto.server.createSession\": Bad scheme"},
      {"pds.example", "Post \"pds.example/xrpc/com.atproto.server.createSession\": Bad scheme"},
      {"ftp://127.0.0.1", "Post \"ftp://127.0.0.1/xrpc/com.atproto.server.createSession\": Unsupported protocol"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    Result<PDSSession> session = CreateSession(NewPublisher(c.host), "h", "p");
    ASSERT_FALSE(session.has_value());
    EXPECT_EQ(session.error().message, c.want);
  }
}

}  // namespace
}  // namespace pds
