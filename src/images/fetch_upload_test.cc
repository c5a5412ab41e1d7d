// Thumbnails fetched from a local web site and uploaded to the fake PDS.

#include "images/fetch_upload.h"

#include <gtest/gtest.h>

#include "images/test_images.h"
#include "images/thumbnail.h"
#include "images/vips_init.h"
#include "tests/support/fake_pds.h"
#include "tests/support/static_site.h"

namespace images {
namespace {

using namespace std::chrono_literals;
using testsupport::FakePds;


testsupport::Reply Uploaded() {
  testsupport::Reply r;
  r.body = R"({"blob":{"$type":"blob","ref":{"$link":"bafkthumb"},"mimeType":"image/jpeg","size":1}})";
  return r;
}

class FetchUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartVips());
    pds_.Answer("/xrpc/com.atproto.repo.uploadBlob", Uploaded());
  }
  std::vector<testsupport::RecordedRequest> Uploads() {
    std::vector<testsupport::RecordedRequest> out;
    for (auto& r : pds_.requests()) {
      if (r.path == "/xrpc/com.atproto.repo.uploadBlob") out.push_back(r);
    }
    return out;
  }

  FakePds pds_;
  pds::Publisher publisher_ = pds::Publisher(pds_.url(), net::HttpClient(pds::XrpcClientOptions(1s)));
  pds::PDSSession session_{"did:plc:feed", "feed.test", "tok", "r"};
  testsupport::StaticSite site_;
};

TEST(ImageMimeTypeTest, HeaderElseUrlEnding) {
  struct Case {
    const char* header;
    const char* url;
    const char* want;
  } cases[] = {
      {"image/webp; q=1", "x.png", "image/webp; q=1"}, {"", "https://x/A.PNG", "image/png"},
      {"", "https://x/a.png?v=2", "image/jpeg"},        {"", "https://x/a.Gif", "image/gif"},
      {"", "https://x/a.webp", "image/webp"},           {"", "https://x/a", "image/jpeg"},
  };
  for (const Case& c : cases) EXPECT_EQ(ImageMimeType(c.header, c.url), c.want) << c.url;
}

TEST_F(FetchUploadTest, SmallImagesGoUpAsTheyCame) {
  auto png = testing::Save(testing::Solid(40, 30, {1, 2, 3}).get(), ".png");
  auto gif = testing::Save(testing::Solid(20, 10, {9, 9, 9}).get(), ".gif");
  auto webp = testing::Save(testing::Solid(16, 8, {5, 6, 7}).get(), ".webp");
  auto jpeg = testing::PadJpeg(testing::Save(testing::Solid(50, 25, {7, 8, 9}).get(), ".jpg"), 500 << 10);
  const std::string unknown = "II*\0not an image we decode";
  site_.Put("/a.png", "image/png", png);
  site_.Put("/b.gif", "image/gif", gif);
  site_.Put("/c.webp", "image/webp", webp);
  site_.Put("/e.jpg", "image/jpeg", jpeg);
  site_.Put("/d.tiff", "image/tiff", unknown);
  struct Case {
    std::string path, body, type;
    int64_t w, h;
  } cases[] = {{"/a.png", png, "image/png", 40, 30},
               {"/b.gif", gif, "image/gif", 20, 10},
               {"/c.webp", webp, "image/webp", 16, 8},
               {"/e.jpg", jpeg, "image/jpeg", 50, 25},  // 500 KiB goes up unchanged
               {"/d.tiff", unknown, "image/tiff", 1, 1}};
  for (const Case& c : cases) {
    auto result = fetchAndUploadImageWithDimensions(publisher_, session_, site_.Url(c.path));
    ASSERT_TRUE(result) << c.path;
    EXPECT_EQ(result->Blob.Ref.Link, "bafkthumb");
    EXPECT_EQ(result->Width, c.w) << c.path;
    EXPECT_EQ(result->Height, c.h) << c.path;
    auto up = Uploads().back();
    EXPECT_EQ(up.body, c.body) << c.path;
    EXPECT_EQ(up.Header("Content-Type"), c.type) << c.path;
    EXPECT_EQ(up.Header("Authorization"), "Bearer tok");
  }
}

TEST_F(FetchUploadTest, OversizeImagesAreShrunkAndLongBodiesCut) {
  auto big = testing::Save(testing::Noise(700, 500, 1).get(), ".png");
  ASSERT_GT(big.size(), kBlobSizeCeiling);
  site_.Put("/big.png", "image/png", big);
  auto result = fetchAndUploadImageWithDimensions(publisher_, session_, site_.Url("/big.png"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->Width, 630);
  EXPECT_EQ(result->Height, 450);
  EXPECT_EQ(Uploads().back().Header("Content-Type"), "image/jpeg");
  EXPECT_LE(Uploads().back().body.size(), kBlobSizeCeiling);

  // Past the read limit the body is cut, and the cut PNG cannot be decoded.
  site_.Put("/huge.png", "image/png", testing::PadPng(testing::Save(testing::Noise(900, 900, 2).get(), ".png"), 3 << 20));
  const size_t before = Uploads().size();
  EXPECT_FALSE(fetchAndUploadImage(publisher_, session_, site_.Url("/huge.png")));
  EXPECT_EQ(Uploads().size(), before);
}

TEST_F(FetchUploadTest, EveryFailureGivesNoResult) {
  auto png = testing::Save(testing::Solid(10, 10, {1, 2, 3}).get(), ".png");
  site_.Put("/page", "text/html", "<html></html>");
  site_.Put("/plain.png", "text/plain", png);
  site_.Put("/empty.png", "image/png", "");
  site_.Put("/ok.png", "image/png", png);
  site_.Put("/slow", "image/png", png, 3s);
  const std::vector<std::string> urls = {
      site_.Url("/missing.png"), site_.Url("/page"), site_.Url("/plain.png"), site_.Url("/empty.png"), site_.Url("/slow"),
      "ftp://127.0.0.1/x.png",   "file:///etc/passwd", "not a url", "",
  };
  for (const std::string& url : urls) {
    EXPECT_FALSE(fetchAndUploadImage(publisher_, session_, url)) << url;
  }
  EXPECT_TRUE(Uploads().empty());

  testsupport::Reply refused;
  refused.status = 400;
  refused.body = R"({"error":"InvalidRequest"})";
  pds_.Answer("/xrpc/com.atproto.repo.uploadBlob", refused);
  EXPECT_FALSE(fetchAndUploadImage(publisher_, session_, site_.Url("/ok.png")));
}

}  // namespace
}  // namespace images
