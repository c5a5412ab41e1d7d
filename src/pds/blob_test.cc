/*
 * Drives UploadBlob against a fake PDS and checks both ends: the request the fake recorded, and
 * the BlobRef or error that comes back. The fixture holds the fake, a Publisher pointed at its URL
 * and a session whose access token is "tok". A test sets the fake's answer for the upload path
 * before it calls.
 */
#include "pds/blob.h"

#include <set>

#include <gtest/gtest.h>

#include "tests/support/fake_pds.h"
#include "text/json_write.h"

namespace pds {
namespace {

using namespace std::chrono_literals;
using testsupport::FakePds;
using testsupport::RecordedRequest;
using testsupport::Reply;

constexpr char kUploadPath[] = "/xrpc/com.atproto.repo.uploadBlob";

Reply Answer(int status, std::string body) { return testsupport::JsonReply(status, std::move(body)); }

class UploadBlobTest : public ::testing::Test {
 protected:
  // Must stay above publisher: members are initialized in the order they are declared, and
  // publisher's initializer calls fake.url().
  FakePds fake;
  Publisher publisher{fake.url(), net::HttpClient(XrpcClientOptions(1s))};
  PDSSession session{"did:plc:abc", "news.feeds.example", "tok", "ref"};
};

TEST_F(UploadBlobTest, SendsExactlyTheBytesAndTheMimeType) {
  fake.Answer(kUploadPath, Answer(200, R"({"blob":{}})"));
  struct Case {
    std::string data, mime_type;
  };
  // The first body holds a NUL and bytes that are not UTF-8. Its explicit length of 11 keeps the
  // NUL from ending the string early.
  const std::vector<Case> cases = {
      {std::string("\x89PNG\r\n\x1a\n\0\xff\xfe", 11), "image/png"},
      {"", "image/jpeg"},
      {"GIF89a", "image/x-Unusual; charset=nope"},
      // An empty type goes out as an empty header, which the fake cannot
      // see; what matters is that no default type takes its place.
      {"abc", ""},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.mime_type);
    Result<BlobRef> blob = UploadBlob(publisher, session, c.data, c.mime_type);
    ASSERT_TRUE(blob.has_value()) << blob.error().message;
    // Each case makes one upload and the fake keeps them in order, so the request of case i is at
    // index i.
    const RecordedRequest req = fake.requests().at(i);
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, kUploadPath);
    EXPECT_EQ(req.body, c.data);
    EXPECT_EQ(req.Header("Content-Type"), c.mime_type);
    EXPECT_EQ(req.Header("Content-Length"), std::to_string(c.data.size()));
    EXPECT_EQ(req.Header("Authorization"), "Bearer tok");
    // Comparing the whole set of names also catches a header too many, which the checks of single
    // headers above would let through.
    std::set<std::string> want = {"Authorization", "Content-Length", "Host"};
    if (!c.mime_type.empty()) want.insert("Content-Type");
    EXPECT_EQ(req.HeaderNames(), want);
  }
}

TEST_F(UploadBlobTest, ReadsTheBlobRefAndWritesItBackInItsOwnOrder) {
  struct Case {
    std::string answer, written;
  };
  // The first answer has its members in another order and two unknown ones, "extra" and "other",
  // which must be gone when written. The last size is the largest int64_t, the upper limit
  // IntMember accepts.
  const std::vector<Case> cases = {
      {R"({"blob":{"size":48213,"mimeType":"image/jpeg","ref":{"$link":"bafkreib"},"$type":"blob","extra":"x"},"other":1})",
       R"({"$type":"blob","ref":{"$link":"bafkreib"},"mimeType":"image/jpeg","size":48213})"},
      {R"({"blob":{"$type":"blob","ref":{"$link":"bafk"},"mimeType":"image/png"}})",
       R"({"$type":"blob","ref":{"$link":"bafk"},"mimeType":"image/png","size":0})"},
      {R"({"blob":{"ref":{}}})", R"({"$type":"","ref":{"$link":""},"mimeType":"","size":0})"},
      {"{}", R"({"$type":"","ref":{"$link":""},"mimeType":"","size":0})"},
      {R"({"blob":{"size":9223372036854775807}})",
       R"({"$type":"","ref":{"$link":""},"mimeType":"","size":9223372036854775807})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    fake.Answer(kUploadPath, Answer(200, c.answer));
    Result<BlobRef> blob = UploadBlob(publisher, session, "x", "image/png");
    ASSERT_TRUE(blob.has_value()) << blob.error().message;
    EXPECT_EQ(text::WriteJson(BlobRefJson(*blob)), c.written);
  }
}

TEST_F(UploadBlobTest, Failures) {
  struct Case {
    int status;
    std::string body;
    std::string want;  // "" for an error of the JSON reader, unprefixed
  };
  // A 201 fails although its body would parse, since Publisher::Call accepts 200 alone. The rows
  // with 200 get past that check and fail while the JSON is read: "12" is a string, and 1.5 is not
  // an integer.
  const std::vector<Case> cases = {
      {201, R"({"blob":{}})", R"(upload blob failed: 201 Created - {"blob":{}})"},
      {413, R"({"error":"PayloadTooLarge"})", R"(upload blob failed: 413 Payload Too Large - {"error":"PayloadTooLarge"})"},
      {500, "", "upload blob failed: 500 Internal Server Error - "},
      {200, "not json", ""},
      {200, R"({"blob":"bafk"})", ""},
      {200, R"({"blob":{"size":"12"}})", ""},
      {200, R"({"blob":{"size":1.5}})", ""},
      {200, R"({"blob":{"ref":"bafk"}})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    fake.Answer(kUploadPath, Answer(c.status, c.body));
    Result<BlobRef> blob = UploadBlob(publisher, session, "x", "image/png");
    ASSERT_FALSE(blob.has_value());
    if (c.want.empty()) {
      EXPECT_FALSE(blob.error().message.starts_with("upload blob failed")) << blob.error().message;
      EXPECT_FALSE(blob.error().message.empty());
    } else {
      EXPECT_EQ(blob.error().message, c.want);
    }
  }
}

}  // namespace
}  // namespace pds
