/*
 * Publishes items to a scripted fake PDS and checks the request, the returned URI and the error
 * texts of PublishItem. Expected bodies are compared as text, so a change in member order or
 * escaping fails as well. Tests whose cases share one answer use the fixture's server and match
 * case i with request i; tests that script an answer per case start a new server each time, so
 * that request counts belong to one case. The lookup after a failed create is checked as its own
 * GET on the getRecord path.
 */
#include "publish/publish_item.h"

#include <set>

#include <gtest/gtest.h>

#include "compose/rkey.h"
#include "pds/answer.h"
#include "tests/support/fake_pds.h"

namespace publish {
namespace {

using namespace std::chrono_literals;
using testsupport::FakePds;
using testsupport::RecordedRequest;
using testsupport::Reply;

constexpr char kCreatePath[] = "/xrpc/com.atproto.repo.createRecord";
constexpr char kGetPath[] = "/xrpc/com.atproto.repo.getRecord";
// The body does not say that the key is taken, so the code cannot recognise the case from the
// answer and has to look the key up.
constexpr char kTakenKey[] =
    R"({"error":"InternalServerError","message":"Internal Server Error"})";

Reply Answer(int status, std::string body) { return testsupport::JsonReply(status, std::move(body)); }

Time At(int64_t unix_seconds, int32_t nanos = 0) {
  Time t;
  t.unix_seconds = unix_seconds;
  t.nanos = nanos;
  return t;
}

// The fraction of .999 seconds makes rounding visible: the expected createdAt ends in 20Z, so it
// is dropped, not rounded up to 21.
const Time kPubDate = At(1700000000, 999000000);  // 2023-11-14T22:13:20.999Z
// Lies well before the publication time, so a test can tell which of the two went into the key.
const Time kDiscovered = At(1600000000);

// An item with the fields a post uses and some it must not use: Content and Author hold texts that
// would show up in the compared body if they were read. The title and the description both contain
// markup, because the two are treated differently.
store::Item LinkedItem() {
  store::Item item;
  item.FeedURL = "example.com/feed";
  item.GUID = "item-42";
  item.Link = "https://example.com/posts/42";
  item.Title = "<b>Big</b> & news";
  item.Description = "<p>Hello <i>world</i></p>";
  item.Content = "<p>never read</p>";
  item.Author = "nobody";
  item.PubDate = kPubDate;
  item.DiscoveredAt = kDiscovered;
  item.ImageURLs = {"https://img.example/1.jpg", "https://img.example/2.jpg"};
  item.Tags = {"Climate Change", "news"};
  return item;
}

std::set<std::string> HeaderNames(const RecordedRequest& req) { return req.HeaderNames(); }

// Picks the requests to one path, in the order of arrival, so that a test can show that a lookup
// did not happen.
std::vector<RecordedRequest> RequestsTo(const FakePds& fake, const std::string& path) {
  std::vector<RecordedRequest> out;
  for (RecordedRequest& r : fake.requests()) {
    if (r.path == path) out.push_back(std::move(r));
  }
  return out;
}

// The session is written by hand, so no login request mixes with the recorded ones. Its DID must
// come back as "repo" in the body and its token in the Authorization header. fake stands before
// publisher because publisher's initializer needs its address.
class PublishItemTest : public ::testing::Test {
 protected:
  FakePds fake;
  pds::Publisher publisher{fake.url(), net::HttpClient(pds::XrpcClientOptions(2s))};
  pds::PDSSession session{"did:plc:abc", "news.feeds.example", "tok", "ref"};
};

TEST_F(PublishItemTest, SendsTheRecordAndReturnsItsURI) {
  const std::string uri = "at://did:plc:abc/app.bsky.feed.post/3kabc";
  // The extra members, cid and x, must not disturb the reading of the URI.
  fake.Answer(kCreatePath, Answer(200, R"({"uri":")" + uri + R"(","cid":"bafyrec","x":1})"));

  // Has no link, so the card has to take its address from the enclosure. The type in capitals must
  // not prevent that.
  store::Item podcast;
  podcast.GUID = "ep-1";
  podcast.Title = "Episode 1";
  podcast.PubDate = kPubDate;
  podcast.Enclosure = store::Enclosure{"https://cdn.example/ep1.mp3", "AUDIO/MPEG", 99};

  // The expected keys come from the same generator, so the test fixes which identity and time go
  // in, not what a key looks like.
  const std::string rkey42 = compose::GenerateRkey("item-42", kPubDate);
  const std::string rkey_ep = compose::GenerateRkey("ep-1", kPubDate);
  struct Case {
    const char* name;
    store::Item item;
    bool with_thumbnails;
    std::string want_body;
  };
  // Facet ranges count bytes and exclude the end: "#climateChange" takes 14 bytes, so 0 to 14;
  // after the space, "#news" takes 5, so 15 to 20. The title keeps its tags as escaped text, while
  // the description is stripped to "Hello world". The podcast has no tags, so its text is empty
  // and the facets member is absent.
  const Case cases[] = {
      {"linked item with tags and thumbnail", LinkedItem(), true,
       R"({"collection":"app.bsky.feed.post","record":{"$type":"app.bsky.feed.post",)"
       R"("text":"#climateChange #news","createdAt":"2023-11-14T22:13:20Z","facets":[)"
       R"({"index":{"byteStart":0,"byteEnd":14},"features":[{"$type":"app.bsky.richtext.facet#tag","tag":"climateChange"}]},)"
       R"({"index":{"byteStart":15,"byteEnd":20},"features":[{"$type":"app.bsky.richtext.facet#tag","tag":"news"}]}],)"
       R"("embed":{"$type":"app.bsky.embed.external","external":{"uri":"https://example.com/posts/42",)"
       R"("title":"\u003cb\u003eBig\u003c/b\u003e \u0026 news","description":"Hello world",)"
       R"("thumb":{"$type":"blob","ref":{"$link":"bafkthumb"},"mimeType":"image/jpeg","size":1234}}}},)"
       R"("repo":"did:plc:abc","rkey":")" + rkey42 + R"("})"},
      {"enclosure as the card's link, no thumbnails", podcast, false,
       R"({"collection":"app.bsky.feed.post","record":{"$type":"app.bsky.feed.post",)"
       R"("text":"","createdAt":"2023-11-14T22:13:20Z",)"
       R"("embed":{"$type":"app.bsky.embed.external","external":{"uri":"https://cdn.example/ep1.mp3",)"
       R"("title":"Episode 1","description":""}}},)"
       R"("repo":"did:plc:abc","rkey":")" + rkey_ep + R"("})"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Notes the publisher's host, the session and the image of each call, which proves that
    // PublishItem hands its own arguments on to the uploader.
    std::vector<std::string> asked;
    ThumbnailUploader thumbnails = [&](const pds::Publisher& p, const pds::PDSSession& s,
                                       const std::string& image_url) {
      asked.push_back(p.pds_host() + " " + s.DID + " " + s.AccessJwt + " " + image_url);
      return pds::BlobRef{"blob", {"bafkthumb"}, "image/jpeg", 1234};
    };
    Result<std::string> got =
        PublishItem(publisher, session, c.item, c.with_thumbnails ? thumbnails : ThumbnailUploader{});
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(*got, uri);
    if (c.with_thumbnails) {
      // The item has two images, but after the first one gave a blob the second is not asked for.
      EXPECT_EQ(asked, std::vector<std::string>{fake.url() + " did:plc:abc tok https://img.example/1.jpg"});
    }

    // Grows by one per case: a create that succeeds is the one request made, with no lookup after
    // it.
    ASSERT_EQ(fake.requests().size(), i + 1);
    const RecordedRequest req = fake.requests()[i];
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, kCreatePath);
    EXPECT_EQ(req.query, "");
    EXPECT_EQ(req.body, c.want_body);
    EXPECT_EQ(req.Header("Content-Type"), "application/json");
    EXPECT_EQ(req.Header("Authorization"), "Bearer tok");
    EXPECT_EQ(req.Header("Content-Length"), std::to_string(c.want_body.size()));
    // The full set is compared, so an additional header fails the test.
    EXPECT_EQ(HeaderNames(req),
              (std::set<std::string>{"Authorization", "Content-Length", "Content-Type", "Host"}));
  }
}

// The identity is the guid, or the link when the guid is empty; the time is the publication time,
// or the discovery time when that is a default Time. All other fields stay empty, which also shows
// that an item without title, description or images can be published.
TEST_F(PublishItemTest, RecordKeyComesFromTheItem) {
  fake.Answer(kCreatePath, Answer(200, R"({"uri":"at://x"})"));
  struct Case {
    const char* name;
    std::string guid, link;
    Time pub_date;
    std::string want_identity;
    Time want_time;
  };
  const Case cases[] = {
      {"guid and publication time", "g-1", "https://e.com/a", kPubDate, "g-1", kPubDate},
      {"link when the guid is empty", "", "https://e.com/a", kPubDate, "https://e.com/a", kPubDate},
      {"discovery time when undated", "g-1", "", Time{}, "g-1", kDiscovered},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    store::Item item;
    item.GUID = c.guid;
    item.Link = c.link;
    item.PubDate = c.pub_date;
    item.DiscoveredAt = kDiscovered;
    // Leaves the uploader out, so the default empty function is used and no thumbnail is
    // requested.
    ASSERT_TRUE(PublishItem(publisher, session, item).has_value());
    // Parses the body because the key alone matters here.
    nlohmann::json body = nlohmann::json::parse(fake.requests().at(i).body);
    EXPECT_EQ(body["rkey"], compose::GenerateRkey(c.want_identity, c.want_time));
  }
}

// The item keeps its image URLs, so an uploader called before the identity check would set the
// flag. Neither an upload nor a create may happen for an item that gets no key.
TEST_F(PublishItemTest, ItemWithoutGuidOrLinkSendsNothing) {
  store::Item item = LinkedItem();
  item.GUID.clear();
  item.Link.clear();
  bool asked = false;
  Result<std::string> got = PublishItem(
      publisher, session, item,
      [&](const pds::Publisher&, const pds::PDSSession&, const std::string&) {
        asked = true;
        return std::optional<pds::BlobRef>();
      });
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "item has no GUID or link, cannot publish");
  EXPECT_FALSE(asked);
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(PublishItemTest, ReadsTheAnswerOfA200) {
  struct Case {
    std::string body;
    std::optional<std::string> want_uri;
    std::string want_error;
  };
  // A 200 without a uri is a success with an empty result, since the record was created. The
  // expected error for HTML is taken from ParseAnswer itself, so the parser's wording may change
  // without breaking this test, while the text for a wrong type is fixed.
  const Case cases[] = {
      {R"({"cid":"bafy"})", "", ""},
      {"<html>ok</html>", std::nullopt, pds::ParseAnswer("<html>ok</html>").error().message},
      {R"({"uri":5})", std::nullopt, R"(json: member "uri" is number, not string)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // A new server per case, so that the check for lookups below sees the requests of this case
    // alone.
    FakePds pds_server;
    pds::Publisher p(pds_server.url(), net::HttpClient(pds::XrpcClientOptions(2s)));
    pds_server.Answer(kCreatePath, Answer(200, c.body));
    Result<std::string> got = PublishItem(p, session, LinkedItem());
    if (c.want_uri) {
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(*got, *c.want_uri);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().message, c.want_error);
    }
    EXPECT_TRUE(RequestsTo(pds_server, kGetPath).empty()) << "a 200 is never looked up";
  }
}

// A record that an earlier run created but did not mark makes createRecord
// fail on its taken key; the lookup turns that into the record's URI.
TEST_F(PublishItemTest, FailedCreateLooksTheKeyUp) {
  // The DID holds a colon, an ampersand and a space to test the encoding of the lookup's query:
  // they become %3A, %26 and %20. An ampersand left as it is would end the repo value early.
  const pds::PDSSession odd{"did:plc:a&b c", "h", "tok", ""};
  const std::string rkey = compose::GenerateRkey("item-42", kPubDate);
  // Names another DID than the session's, so the test passes only if the URI is taken from the
  // answer and not put together from the session and the key.
  const std::string found = "at://did:plc:abc/app.bsky.feed.post/" + rkey;
  const std::string stored =
      R"({"uri":")" + found + R"(","cid":"bafyrec","value":{"$type":"app.bsky.feed.post","text":""}})";
  // Whatever goes wrong in the lookup, the caller sees this text of the create's failure.
  const std::string original = std::string("create record failed: 500 Internal Server Error - ") + kTakenKey;
  struct Case {
    const char* name;
    Reply create;
    std::optional<Reply> lookup;  // none: the fake answers 501
    std::string want_uri, want_error;
  };
  // Just one lookup rescues the create: status 200 with a uri in a JSON object. The 201 case has a
  // uri in its own body, which must be ignored because the status is not 200; its lookup then
  // fails as well, and the create's answer is reported.
  const Case cases[] = {
      {"taken key holds the post", Answer(500, kTakenKey), Answer(200, stored), found, ""},
      {"lookup 404", Answer(500, kTakenKey), Answer(404, "Not Found"), "", original},
      {"lookup 400 RecordNotFound", Answer(500, kTakenKey),
       Answer(400, R"({"error":"RecordNotFound","message":"Could not locate record"})"), "", original},
      {"lookup without a uri", Answer(500, kTakenKey), Answer(200, R"({"cid":"c"})"), "", original},
      {"lookup not JSON", Answer(500, kTakenKey), Answer(200, "oops"), "", original},
      {"201 is a failure", Answer(201, R"({"uri":"at://x","cid":"c"})"), std::nullopt, "",
       R"(create record failed: 201 Created - {"uri":"at://x","cid":"c"})"},
      {"empty failure body", Answer(502, ""), std::nullopt, "", "create record failed: 502 Bad Gateway - "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePds pds_server;
    pds::Publisher p(pds_server.url(), net::HttpClient(pds::XrpcClientOptions(2s)));
    pds_server.Answer(kCreatePath, c.create);
    if (c.lookup) pds_server.Answer(kGetPath, *c.lookup);

    Result<std::string> got = PublishItem(p, odd, LinkedItem());
    // An empty want_error marks the cases that must succeed.
    if (c.want_error.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(*got, c.want_uri);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().message, c.want_error);
    }

    std::vector<RecordedRequest> all = pds_server.requests();
    // Exactly one create and one lookup: neither of them is tried again, whatever it answered.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].path, kCreatePath);
    const RecordedRequest& get = all[1];
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.path, kGetPath);
    // The query carries the same key the create used, since a lookup under another key could not
    // prove that this item was posted.
    EXPECT_EQ(get.query, "repo=did%3Aplc%3Aa%26b%20c&collection=app.bsky.feed.post&rkey=" + rkey);
    EXPECT_EQ(get.Header("Authorization"), "Bearer tok");
    EXPECT_EQ(get.body, "");
  }
}

// The answer comes after 5 seconds, and the client with its 200-millisecond limit gives up long
// before that and keeps the test short. With no status there is nothing to put after "create
// record failed", and no lookup follows, although the create may have reached the PDS.
TEST_F(PublishItemTest, TransportErrorIsReturnedUnchangedWithoutLookup) {
  Reply hang = Answer(200, R"({"uri":"at://late"})");
  hang.delay = 5s;
  fake.Answer(kCreatePath, hang);
  pds::Publisher impatient(fake.url(), net::HttpClient(pds::XrpcClientOptions(200ms)));
  Result<std::string> got = PublishItem(impatient, session, LinkedItem());
  ASSERT_FALSE(got.has_value());
  EXPECT_FALSE(got.error().message.empty());
  EXPECT_FALSE(got.error().message.starts_with("create record failed"));
  EXPECT_TRUE(RequestsTo(fake, kGetPath).empty());
}

}  // namespace
}  // namespace publish
