/*
 * Runs UpdateProfile against a fake PDS and checks the getRecord read and the putRecord write that
 * follows it. Expected write bodies are put together by PutBody from a record's text and a CID and
 * compared as text, so key order and escaping count too. The Merge table covers what becomes of
 * the stored record under different arguments and bad reads. The last test needs no fake, as its
 * host cannot form a request.
 */
#include "pds/profile.h"

#include <set>

#include <gtest/gtest.h>

#include "tests/support/fake_pds.h"

namespace pds {
namespace {

using namespace std::chrono_literals;
using testsupport::FakePds;
using testsupport::RecordedRequest;
using testsupport::Reply;

constexpr char kReadPath[] = "/xrpc/com.atproto.repo.getRecord";
constexpr char kWritePath[] = "/xrpc/com.atproto.repo.putRecord";

Reply Answer(int status, std::string body) { return testsupport::JsonReply(status, std::move(body)); }

std::set<std::string> HeaderNames(const RecordedRequest& req) { return req.HeaderNames(); }

// A stored profile with members this code never sets, nested objects out of
// order, and numbers of every kind.
constexpr char kStored[] =
    R"({"$type":"app.bsky.actor.profile","displayName":"Old Name","description":"Old text",)"
    R"("avatar":{"$type":"blob","ref":{"$link":"bafyold"},"mimeType":"image/png","size":9007199254740993},)"
    R"("banner":{"size":12,"ref":{"$link":"bafyban"},"mimeType":"image/jpeg","$type":"blob"},)"
    R"("zeta":"z","weight":1.5,"count":-3,"big":18446744073709551615,"flag":true,"nothing":null,)"
    R"("labels":{"values":[{"val":"news"}],"$type":"com.atproto.label.defs#selfLabels"}})";

// kStored as written back: keys in byte order at every depth.
constexpr char kStoredSorted[] =
    R"({"$type":"app.bsky.actor.profile",)"
    R"("avatar":{"$type":"blob","mimeType":"image/png","ref":{"$link":"bafyold"},"size":9007199254740993},)"
    R"("banner":{"$type":"blob","mimeType":"image/jpeg","ref":{"$link":"bafyban"},"size":12},)"
    R"("big":18446744073709551615,"count":-3,"description":"Old text","displayName":"Old Name",)"
    R"("flag":true,"labels":{"$type":"com.atproto.label.defs#selfLabels","values":[{"val":"news"}]},)"
    R"("nothing":null,"weight":1.5,"zeta":"z"})";

// A getRecord answer around kStored. The cid is spliced in as raw text, so it must hold nothing
// that JSON would have to escape.
std::string Stored(std::string cid) {
  return R"({"uri":"at://did:plc:abc/app.bsky.actor.profile/self","cid":")" + cid +
         R"(","value":)" + kStored + "}";
}

// The putRecord body expected for record, which is JSON text pasted in unchanged. An empty swap
// leaves "swapRecord" out altogether, as UpdateProfile does when it has no CID.
std::string PutBody(const std::string& record, const std::string& swap) {
  std::string body = R"({"collection":"app.bsky.actor.profile","record":)" + record +
                     R"(,"repo":"did:plc:abc","rkey":"self")";
  if (!swap.empty()) body += R"(,"swapRecord":")" + swap + "\"";
  return body + "}";
}

const BlobRef kNewAvatar{"blob", {"bafynew"}, "image/webp", 2048};
// Has BlobRefJson's order, "ref" before "mimeType". A stored avatar that is carried over goes out
// key-sorted instead, "mimeType" first, as in kStoredSorted.
constexpr char kNewAvatarJson[] =
    R"({"$type":"blob","ref":{"$link":"bafynew"},"mimeType":"image/webp","size":2048})";

class UpdateProfileTest : public ::testing::Test {
 protected:
  // Must stay above publisher, whose initializer calls fake.url().
  FakePds fake;
  Publisher publisher{fake.url(), net::HttpClient(XrpcClientOptions(1s))};
  PDSSession session{"did:plc:abc", "news.feeds.example", "tok", "ref"};
};

TEST_F(UpdateProfileTest, ReadsThenWrites) {
  fake.Answer(kReadPath, Answer(200, Stored("bafyrec")));
  fake.Answer(kWritePath, Answer(200, R"({"uri":"at://x","cid":"bafynext"})"));
  // Empty strings and nullopt mean "keep", not "clear", and the record is written back even when
  // nothing changes.
  Status done = UpdateProfile(publisher, session, "", "", std::nullopt);
  ASSERT_TRUE(done.has_value()) << done.error().message;

  std::vector<RecordedRequest> got = fake.requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].method, "GET");
  EXPECT_EQ(got[0].path, kReadPath);
  EXPECT_EQ(got[0].query, "repo=did%3Aplc%3Aabc&collection=app.bsky.actor.profile&rkey=self");
  EXPECT_EQ(got[0].body, "");
  // The read sets no content type and has no body, so neither of the two content headers may
  // appear.
  EXPECT_EQ(HeaderNames(got[0]), (std::set<std::string>{"Authorization", "Host"}));
  EXPECT_EQ(got[0].Header("Authorization"), "Bearer tok");

  EXPECT_EQ(got[1].method, "POST");
  EXPECT_EQ(got[1].path, kWritePath);
  EXPECT_EQ(got[1].query, "");
  EXPECT_EQ(HeaderNames(got[1]),
            (std::set<std::string>{"Authorization", "Content-Length", "Content-Type", "Host"}));
  EXPECT_EQ(got[1].Header("Authorization"), "Bearer tok");
  EXPECT_EQ(got[1].Header("Content-Type"), "application/json");
  // The numbers show that integers do not pass through a double on the way: 9007199254740993 is
  // 2^53 + 1, which a double would round to 9007199254740992, and 18446744073709551615 is the
  // largest uint64_t.
  EXPECT_EQ(got[1].body, PutBody(kStoredSorted, "bafyrec"));
}

TEST_F(UpdateProfileTest, Merge) {
  fake.Answer(kWritePath, Answer(200, "{}"));
  const std::string fresh = R"({"$type":"app.bsky.actor.profile"})";
  struct Case {
    std::string name;
    Reply read;
    std::string display_name, description;
    std::optional<BlobRef> avatar;
    std::string record, swap;
  };
  // The answer holds a good record but comes after 60 s, far past the client's time-out of 1 s, so
  // the read fails and a fresh record is expected.
  Reply hang = Answer(200, Stored("bafyrec"));
  hang.delay = 60s;
  // Where stored members change, the expected record is cut from kStoredSorted: find gives the
  // start of the old text, and the size of a copy of that text gives the length to replace. The
  // copies must follow any change to kStoredSorted. An object under "value" is kept even without
  // "$type" or a CID, but a "cid" of the wrong kind discards the record too, so its member "a" is
  // gone.
  const std::vector<Case> cases = {
      {"nothing given: unchanged", Answer(200, Stored("bafyrec")), "", "", std::nullopt,
       kStoredSorted, "bafyrec"},
      {"only an avatar: the rest kept", Answer(200, Stored("bafyrec")), "", "", kNewAvatar,
       std::string(kStoredSorted)
           .replace(std::string(kStoredSorted).find(R"({"$type":"blob","mimeType":"image/png")"),
                    std::string(R"({"$type":"blob","mimeType":"image/png","ref":{"$link":"bafyold"},"size":9007199254740993})").size(),
                    kNewAvatarJson),
       "bafyrec"},
      {"name and text replaced, avatar kept", Answer(200, Stored("bafyrec")), "New <Name>", "New & text",
       std::nullopt,
       std::string(kStoredSorted)
           .replace(std::string(kStoredSorted).find(R"("description")"),
                    std::string(R"("description":"Old text","displayName":"Old Name")").size(),
                    R"("description":"New \u0026 text","displayName":"New \u003cName\u003e")"),
       "bafyrec"},
      {"no record yet", Answer(400, R"({"error":"RecordNotFound"})"), "Name", "Text", kNewAvatar,
       std::string(R"({"$type":"app.bsky.actor.profile","avatar":)") + kNewAvatarJson +
           R"(,"description":"Text","displayName":"Name"})",
       ""},
      {"read not JSON", Answer(200, "<html>oops</html>"), "Name", "", std::nullopt,
       R"({"$type":"app.bsky.actor.profile","displayName":"Name"})", ""},
      {"read not an object", Answer(200, "[]"), "", "", std::nullopt, fresh, ""},
      {"value missing", Answer(200, R"({"cid":"bafyrec"})"), "", "", std::nullopt, fresh, ""},
      {"value null", Answer(200, R"({"cid":"bafyrec","value":null})"), "", "", std::nullopt, fresh, ""},
      {"value not an object", Answer(200, R"({"cid":"bafyrec","value":"x"})"), "", "", std::nullopt, fresh, ""},
      {"cid not text", Answer(200, R"({"cid":7,"value":{"a":1}})"), "", "", std::nullopt, fresh, ""},
      {"stored record without $type", Answer(200, R"({"cid":"c1","value":{"displayName":"X"}})"), "", "D",
       std::nullopt, R"({"description":"D","displayName":"X"})", "c1"},
      {"empty cid: no swap", Answer(200, R"({"cid":"","value":{"displayName":"X"}})"), "", "",
       std::nullopt, R"({"displayName":"X"})", ""},
      {"no cid: no swap", Answer(200, R"({"value":{"displayName":"X"}})"), "", "", std::nullopt,
       R"({"displayName":"X"})", ""},
      {"read hangs past the time-out", hang, "Name", "", std::nullopt,
       R"({"$type":"app.bsky.actor.profile","displayName":"Name"})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.Answer(kReadPath, c.read);
    // The fake still holds the requests of earlier cases, so the check below is for exactly two
    // more than before: one read and one write.
    const size_t before = fake.requests().size();
    Status done = UpdateProfile(publisher, session, c.display_name, c.description, c.avatar);
    ASSERT_TRUE(done.has_value()) << done.error().message;
    std::vector<RecordedRequest> got = fake.requests();
    ASSERT_EQ(got.size(), before + 2);
    EXPECT_EQ(got.back().path, kWritePath);
    EXPECT_EQ(got.back().body, PutBody(c.record, c.swap));
  }
}

TEST_F(UpdateProfileTest, WriteFailures) {
  // The read stays good throughout, so the errors below can come only from the write.
  fake.Answer(kReadPath, Answer(200, Stored("bafyrec")));
  struct Case {
    int status;
    std::string body, want;
  };
  // The 409 row is a record that changed after it was read. UpdateProfile does not read again and
  // retry; the answer reaches the caller as an error like the others.
  const std::vector<Case> cases = {
      {409, R"({"error":"InvalidSwap","message":"Record was at bafyother"})",
       R"(update profile failed: 409 Conflict - {"error":"InvalidSwap","message":"Record was at bafyother"})"},
      {201, "{}", "update profile failed: 201 Created - {}"},
      {500, "", "update profile failed: 500 Internal Server Error - "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    fake.Answer(kWritePath, Answer(c.status, c.body));
    Status done = UpdateProfile(publisher, session, "Name", "", std::nullopt);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message, c.want);
  }
}

TEST_F(UpdateProfileTest, DidIsEscapedInTheQueryOnly) {
  // A 404 on the read is not reported. A fresh record is written, so two requests are still
  // expected.
  fake.Answer(kReadPath, Answer(404, "{}"));
  fake.Answer(kWritePath, Answer(200, "{}"));
  PDSSession odd = session;
  // Unescaped in the query, the & would start a second rkey parameter and the # would end the
  // query. The last two bytes are é in UTF-8 and are escaped one by one, as %C3%A9.
  odd.DID = "did:plc:a&rkey=other #x/\xc3\xa9";
  ASSERT_TRUE(UpdateProfile(publisher, odd, "N", "", std::nullopt).has_value());
  std::vector<RecordedRequest> got = fake.requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].query,
            "repo=did%3Aplc%3Aa%26rkey%3Dother%20%23x%2F%C3%A9&collection=app.bsky.actor.profile&rkey=self");
  EXPECT_NE(got[1].body.find(R"("repo":"did:plc:a\u0026rkey=other #x/é")"), std::string::npos)
      << got[1].body;
}

// The read's own error comes back: the write is never tried.
TEST(UpdateProfileHostTest, MalformedHostFailsAtTheRead) {
  // The constructor takes any text as host. The URL is checked in Build, so the error shows up
  // when UpdateProfile forms its first request.
  Publisher bad("not a host", net::HttpClient(XrpcClientOptions(1s)));
  Status done = UpdateProfile(bad, PDSSession{"did:plc:abc", "", "tok", ""}, "N", "", std::nullopt);
  ASSERT_FALSE(done.has_value());
  EXPECT_TRUE(done.error().message.starts_with("Get \"not a host/xrpc/com.atproto.repo.getRecord?"))
      << done.error().message;
}

}  // namespace
}  // namespace pds
