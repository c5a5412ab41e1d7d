/*
 * Checks ShrinkSizes() against worked tables and FitImage() end to end on images made at test
 * time. The helpers in images::testing pad small files past the ceiling to force the shrink path,
 * or declare large sizes in a header without the pixels to match. Results are judged by error
 * text, by reported size, by decoding the JPEG and sampling pixels, or by comparing bytes with
 * PlainAttempt(), a second route to the same encoding.
 */
#include "images/thumbnail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "images/test_images.h"
#include "images/vips_init.h"

namespace images {
namespace {

using testing::Beside;
using testing::CraftPng;
using testing::CraftWebp;
using testing::Decode;
using testing::Noise;
using testing::PadGif;
using testing::PadJpeg;
using testing::PadPng;
using testing::PixelAt;
using testing::ResizeGifHeader;
using testing::ResizeJpegHeader;
using testing::Save;
using testing::Solid;

constexpr size_t kOversize = kBlobSizeCeiling + 100'000;

class FitImageTest : public ::testing::Test {
 protected:
  // Helpers such as Solid() use libvips before FitImage() gets to start it. A failed assertion
  // here keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(StartVips().has_value()); }
};

// The straightforward way to one attempt's bytes, for an opaque RGB source:
// decode it all, scale, encode.
std::string PlainAttempt(const std::string& data, ImageSize size) {
  VipsImagePtr picture = Decode(data);
  VipsImage* scaled = nullptr;
  // The scale factors, kernel and save options must match EncodeWithin(), or the byte comparison
  // in TakesTheFirstAttemptThatFits breaks. This picture is fully in memory, whereas FitImage()
  // streams its first attempt, so equal bytes also show that streaming doesn't change the result.
  EXPECT_EQ(vips_resize(picture.get(), &scaled, double(size.width) / picture->Xsize, "vscale",
                        double(size.height) / picture->Ysize, "kernel", VIPS_KERNEL_CUBIC, nullptr),
            0);
  VipsImagePtr owned(scaled);
  void* buffer = nullptr;
  size_t length = 0;
  EXPECT_EQ(vips_jpegsave_buffer(scaled, &buffer, &length, "Q", 85, "strip", TRUE, nullptr), 0);
  std::string out(static_cast<char*>(buffer), length);
  g_free(buffer);
  return out;
}

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want,
                const std::string& where) {
  // The size check keeps the loop in range. As an ASSERT in a helper it ends only this function,
  // and the calling test goes on.
  ASSERT_EQ(got.size(), want.size()) << where;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i], want[i], 6) << where << " band " << i;
  }
}

TEST(ShrinkSizesTest, ScalesThenClampsEachSide) {
  // The scales are 0.9, 0.72, 0.576, 0.4608 and 0.36864. A width of 4000 ends at 1474.56, cut to
  // 1474. A height of 150 gives 135, 108, then 86.4, raised to 100 while the width of 1000 goes on
  // shrinking, so proportions can change.
  struct Case {
    ImageSize size;
    std::array<ImageSize, 5> want;
  } cases[] = {
      {{4000, 3000}, {{{3600, 2700}, {2880, 2160}, {2304, 1728}, {1843, 1382}, {1474, 1105}}}},
      {{6000, 4000}, {{{5400, 3600}, {4320, 2880}, {3456, 2304}, {2764, 1843}, {2211, 1474}}}},
      {{120, 80}, {{{108, 100}, {100, 100}, {100, 100}, {100, 100}, {100, 100}}}},
      {{1, 1}, {{{100, 100}, {100, 100}, {100, 100}, {100, 100}, {100, 100}}}},
      {{1000, 150}, {{{900, 135}, {720, 108}, {576, 100}, {460, 100}, {368, 100}}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShrinkSizes(c.size), c.want) << c.size.width << "x" << c.size.height;
  }
}

// The cut PNG keeps 20 bytes: signature 8, chunk length 4, chunk type 4 and width 4, so its header
// breaks off before the height.
TEST_F(FitImageTest, SmallDataPassesThroughByteForByte) {
  VipsImagePtr rgb = Solid(64, 48, {10, 200, 30});
  VipsImagePtr rgba = Solid(64, 48, {10, 200, 30, 100});
  struct Case {
    std::string name;
    std::string data;
    std::string mime_type;
    ImageSize want;
  } cases[] = {
      {"jpeg", Save(rgb.get(), ".jpg"), "image/jpeg", {64, 48}},
      // The MIME type stays as received, even when it names another format.
      {"png as jpeg", Save(rgba.get(), ".png"), "image/jpeg", {64, 48}},
      {"gif", Save(rgb.get(), ".gif"), "image/gif", {64, 48}},
      {"webp", Save(rgba.get(), ".webp"), "image/webp", {64, 48}},
      // Exactly at the ceiling still passes.
      {"png at ceiling", PadPng(Save(rgb.get(), ".png"), kBlobSizeCeiling), "image/png", {64, 48}},
      // Never decoded, so damaged pixel data does not matter.
      {"png with damaged pixels", CraftPng(300, 200, 5000), "image/png", {300, 200}},
      // Unreadable or unsupported headers give 1 by 1.
      {"tiff", Save(rgb.get(), ".tif"), "image/tiff", {1, 1}},
      {"svg", "<svg width=\"64\" height=\"48\"/>", "image/svg+xml", {1, 1}},
      {"cut png header", Save(rgb.get(), ".png").substr(0, 20), "image/png", {1, 1}},
  };
  for (const Case& c : cases) {
    Result<Thumbnail> fit = FitImage(c.data, c.mime_type);
    ASSERT_TRUE(fit.has_value()) << c.name << ": " << fit.error().message;
    EXPECT_EQ(fit->data, c.data) << c.name;
    EXPECT_EQ(fit->mime_type, c.mime_type) << c.name;
    EXPECT_EQ(fit->width, c.want.width) << c.name;
    EXPECT_EQ(fit->height, c.want.height) << c.name;
  }
}

TEST_F(FitImageTest, OneByteOverTheCeilingIsReencoded) {
  std::string png = PadPng(Save(Solid(64, 48, {10, 200, 30}).get(), ".png"), kBlobSizeCeiling + 1);
  // The case rests on an exact size: at kBlobSizeCeiling the data would pass through unchanged.
  ASSERT_EQ(png.size(), kBlobSizeCeiling + 1);
  Result<Thumbnail> fit = FitImage(png, "image/png");
  ASSERT_TRUE(fit.has_value()) << fit.error().message;
  EXPECT_EQ(fit->mime_type, "image/jpeg");
  // 64 by 48 at 0.9 is 57 by 43, and each side is then raised to 100, so the small picture is
  // enlarged.
  EXPECT_EQ(fit->width, 100);
  EXPECT_EQ(fit->height, 100);
  VipsImagePtr out = Decode(fit->data);
  // libvips's JPEG loader sets this field, and vips_image_get_typeof() gives 0 for an absent one.
  EXPECT_EQ(vips_image_get_typeof(out.get(), "jpeg-multiscan"), G_TYPE_INT) << "not a JPEG";
  EXPECT_EQ(out->Xsize, 100);
  EXPECT_EQ(out->Ysize, 100);
  ExpectNear(PixelAt(out.get(), 50, 50), {10, 200, 30}, "centre");
}

// The limit itself is allowed: 10000 by 10000 is exactly 100,000,000 pixels, and 10001 by 10000 is
// 10,000 too many. The accepted file is far below the ceiling, so it comes back undecoded and its
// zero-filled IDAT doesn't matter.
TEST_F(FitImageTest, HeadersDeclaringTooManyPixelsAreRefused) {
  struct Case {
    std::string name;
    std::string data;
    std::string want_error;  // empty: accepted
  } cases[] = {
      {"small png", CraftPng(20000, 20000, 64), "image too large: 20000x20000 pixels"},
      {"large png", CraftPng(20000, 20000, kOversize), "image too large: 20000x20000 pixels"},
      {"png just over", CraftPng(10001, 10000, 64), "image too large: 10001x10000 pixels"},
      {"png at the limit", CraftPng(10000, 10000, 64), ""},
  };
  for (const Case& c : cases) {
    Result<Thumbnail> fit = FitImage(c.data, "image/png");
    if (c.want_error.empty()) {
      EXPECT_TRUE(fit.has_value()) << c.name << ": " << fit.error().message;
    } else {
      ASSERT_FALSE(fit.has_value()) << c.name;
      EXPECT_EQ(fit.error().message, c.want_error) << c.name;
    }
  }
}

// Sizes straddle the 300,000,000-byte limit but stay within the pixel limit, so the decode
// estimate decides. At 8 bytes a pixel, 6200 by 6100 needs 302,560,000 and 6100 by 6100 needs
// 297,680,000. Progressive JPEG at 6 bytes needs 302,460,000 for 7100 square and 294,000,000 for
// 7000; GIF at 4 bytes needs 302,760,000 for 8700.
TEST_F(FitImageTest, DecodesThatWouldHoldTooMuchAreRefused) {
  // Headers only: the data after them is damaged, so a decode that is let
  // through fails on the pixels, or makes a picture of nothing.
  std::string progressive = Save(Solid(64, 64, {1, 2, 3}).get(), ".jpg[interlace]");
  std::string gif = Save(Solid(64, 64, {1, 2, 3}).get(), ".gif");
  const std::string refused_prefix = "image too large to decode: ";
  struct Case {
    std::string name;
    std::string data;
    bool want_refused;
  } cases[] = {
      // Three bytes a pixel at the pixel limit pass.
      {"png", CraftPng(10000, 10000, kOversize), false},
      // Interlaced: the raw pixels, here 8 bytes each.
      {"png interlaced 16-bit rgba", CraftPng(6200, 6100, kOversize, 16, 6, true), true},
      {"png interlaced 16-bit rgba, smaller", CraftPng(6100, 6100, kOversize, 16, 6, true), false},
      // Progressive: 2 bytes for each of 3 samples.
      {"jpeg progressive", PadJpeg(ResizeJpegHeader(progressive, 7100, 7100), kOversize), true},
      {"jpeg progressive, smaller", PadJpeg(ResizeJpegHeader(progressive, 7000, 7000), kOversize),
       false},
      // GIF: 4 bytes a pixel; WebP: 8.
      {"gif", PadGif(ResizeGifHeader(gif, 8700, 8700), kOversize), true},
      {"webp", CraftWebp(6200, 6100, kOversize), true},
      {"webp, smaller", CraftWebp(6100, 6100, kOversize), false},
      // Small data is not decoded, so only the pixel limit applies.
      {"small webp", CraftWebp(6200, 6100), false},
  };
  for (const Case& c : cases) {
    Result<Thumbnail> fit = FitImage(c.data, "image/png");
    // Only the refusal text counts: a case let through may succeed or fail for another reason, and
    // both mean not refused.
    bool refused = !fit.has_value() && fit.error().message.starts_with(refused_prefix);
    EXPECT_EQ(refused, c.want_refused) << c.name;
  }
}

// The rows also cover both ways of retrying in Shrink(): baseline JPEG and plain PNG reuse one
// decoded copy, while WebP is decoded afresh for each attempt.
TEST_F(FitImageTest, TakesTheFirstAttemptThatFits) {
  // Noise compresses badly, so its JPEG size follows the pixel count; each
  // side is picked so that the wanted attempt fits with a wide margin and
  // the one before it misses by one.
  struct Case {
    const char* suffix;
    int side;
    int want_attempt;  // kShrinkAttempts: none fits
  } cases[] = {
      {".jpg[Q=80]", 1200, 0},
      {".webp[Q=100]", 1500, 1},
      {".png", 1500, 1},
      {".jpg[Q=80]", 2000, 2},
      {".jpg[Q=80]", 2450, 3},
      {".jpg[Q=80]", 3300, 4},
      {".jpg[Q=80]", 4400, kShrinkAttempts},
  };
  for (const Case& c : cases) {
    std::string name = std::string(c.suffix) + " " + std::to_string(c.side);
    std::string data = Save(Noise(c.side, c.side, c.side).get(), c.suffix);
    ASSERT_GT(data.size(), kBlobSizeCeiling) << name;
    std::array<ImageSize, kShrinkAttempts> sizes = ShrinkSizes({c.side, c.side});

    Result<Thumbnail> fit = FitImage(data, "image/whatever");
    if (c.want_attempt == kShrinkAttempts) {
      ASSERT_FALSE(fit.has_value()) << name;
      EXPECT_EQ(fit.error().message, "image does not fit in 921600 bytes");
      EXPECT_GT(PlainAttempt(data, sizes.back()).size(), kBlobSizeCeiling) << name;
      continue;
    }
    ASSERT_TRUE(fit.has_value()) << name << ": " << fit.error().message;
    ImageSize want = sizes[c.want_attempt];
    EXPECT_EQ(fit->mime_type, "image/jpeg") << name;
    EXPECT_EQ(fit->width, want.width) << name;
    EXPECT_EQ(fit->height, want.height) << name;
    EXPECT_LE(fit->data.size(), kBlobSizeCeiling) << name;
    // Plain == under EXPECT_TRUE keeps a mismatch from printing two large binary strings.
    EXPECT_TRUE(fit->data == PlainAttempt(data, want)) << name << ": bytes differ";
    if (c.want_attempt > 0) {
      // The attempt before must miss, or a choice that skipped a fitting size would go unnoticed.
      EXPECT_GT(PlainAttempt(data, sizes[c.want_attempt - 1]).size(), kBlobSizeCeiling) << name;
    }
  }
}

TEST_F(FitImageTest, SmallPictureInLargeDataIsClampedToTheSmallestSide) {
  std::string jpeg = PadJpeg(Save(Solid(120, 80, {0, 0, 250}).get(), ".jpg"), kOversize);
  Result<Thumbnail> fit = FitImage(jpeg, "image/jpeg");
  ASSERT_TRUE(fit.has_value()) << fit.error().message;
  EXPECT_EQ(fit->width, 108);
  EXPECT_EQ(fit->height, 100);
  VipsImagePtr out = Decode(fit->data);
  EXPECT_EQ(out->Xsize, 108);
  EXPECT_EQ(out->Ysize, 100);
}

TEST_F(FitImageTest, TransparencyIsFlattenedOntoBlack) {
  // Stripes of 100 by 100: transparent white, half-transparent white,
  // opaque colour.
  auto stripes = [](const std::vector<double>& white_clear, const std::vector<double>& white_half,
                    const std::vector<double>& opaque) {
    // Each join holds its own references to its inputs, so the temporaries may go at the end of
    // the statement.
    VipsImagePtr left =
        Beside(Solid(100, 100, white_clear).get(), Solid(100, 100, white_half).get());
    return Beside(left.get(), Solid(100, 100, opaque).get());
  };
  VipsImagePtr rgba = stripes({255, 255, 255, 0}, {255, 255, 255, 128}, {250, 0, 0, 255});
  VipsImagePtr grey_alpha = stripes({255, 0}, {255, 128}, {200, 255});
  VipsImage* wide = nullptr;
  // 257 maps the 8-bit range exactly onto the 16-bit one: 255 becomes 65535 and 128 becomes 32896.
  // vips_linear1() yields floating point, hence the cast below, and the RGB16 tag then marks the
  // values as using the 16-bit range.
  ASSERT_EQ(vips_linear1(rgba.get(), &wide, 257.0, 0.0, nullptr), 0);
  VipsImagePtr wide_owned(wide);
  VipsImage* narrow = nullptr;
  ASSERT_EQ(vips_cast_ushort(wide, &narrow, nullptr), 0);
  VipsImagePtr narrow_owned(narrow);
  VipsImage* rgba16_typed = nullptr;
  ASSERT_EQ(vips_copy(narrow, &rgba16_typed, "interpretation", VIPS_INTERPRETATION_RGB16, nullptr),
            0);
  VipsImagePtr rgba16_typed_owned(rgba16_typed);

  // A WebP can't be padded; noise below the stripes makes it large.
  VipsImagePtr noise = Noise(300, 1100, 7);
  VipsImage* noise_rgba = nullptr;
  // The join below can't mix three bands with four, so the noise gets an opaque alpha band. At 300
  // by 1100 it holds 990,000 colour bytes that barely compress, enough to keep a lossless file
  // over the ceiling.
  ASSERT_EQ(vips_bandjoin_const1(noise.get(), &noise_rgba, 255.0, nullptr), 0);
  VipsImagePtr noise_rgba_owned(noise_rgba);
  VipsImage* tall = nullptr;
  ASSERT_EQ(vips_join(rgba.get(), noise_rgba, &tall, VIPS_DIRECTION_VERTICAL, nullptr), 0);
  VipsImagePtr tall_owned(tall);

  const std::vector<double> red = {250, 0, 0};
  const std::vector<double> black = {0, 0, 0};
  // White at alpha 128 over black: 255 * 128 / 255 = 128.
  const std::vector<double> half = {128, 128, 128};
  struct Case {
    std::string name;
    std::string data;
    std::vector<double> half_stripe;  // empty: not checked
    std::vector<double> opaque_stripe;
  } cases[] = {
      {"png", PadPng(Save(rgba.get(), ".png"), kOversize), half, red},
      {"png 16-bit", PadPng(Save(rgba16_typed, ".png"), kOversize), half, red},
      {"png grey", PadPng(Save(grey_alpha.get(), ".png"), kOversize), half, {200, 200, 200}},
      {"webp", Save(tall, ".webp[lossless]"), half, red},
      // GIF keeps only on/off transparency.
      {"gif", PadGif(Save(rgba.get(), ".gif"), kOversize), {}, red},
  };
  for (const Case& c : cases) {
    ASSERT_GT(c.data.size(), kBlobSizeCeiling) << c.name;
    Result<Thumbnail> fit = FitImage(c.data, "image/png");
    ASSERT_TRUE(fit.has_value()) << c.name << ": " << fit.error().message;
    // Three stripes of 100 make 300, and 300 * 0.9 = 270. The height depends on the case: 100
    // gives 90, raised to 100, but the WebP is 1200 tall and gives 1080. Row 45 falls inside the
    // stripes either way.
    EXPECT_EQ(fit->width, 270) << c.name;
    VipsImagePtr out = Decode(fit->data);
    ASSERT_EQ(out->Bands, 3) << c.name;
    // Stripe centres, scaled by 0.9.
    ExpectNear(PixelAt(out.get(), 45, 45), black, c.name + " transparent");
    if (!c.half_stripe.empty()) {
      ExpectNear(PixelAt(out.get(), 135, 45), c.half_stripe, c.name + " half");
    }
    ExpectNear(PixelAt(out.get(), 225, 45), c.opaque_stripe, c.name + " opaque");
  }
}

TEST_F(FitImageTest, GreyBecomesColourJpeg) {
  // One ink value gives a one-band JPEG, so the three bands come from the sRGB conversion in
  // Prepare(). 200 by 150 shrinks to 180 by 135, with its centre at 90, 67.
  std::string jpeg = PadJpeg(Save(Solid(200, 150, {90}).get(), ".jpg"), kOversize);
  Result<Thumbnail> fit = FitImage(jpeg, "image/jpeg");
  ASSERT_TRUE(fit.has_value()) << fit.error().message;
  VipsImagePtr out = Decode(fit->data);
  EXPECT_EQ(out->Bands, 3);
  ExpectNear(PixelAt(out.get(), 90, 67), {90, 90, 90}, "centre");
}

TEST_F(FitImageTest, AnimatedGifUsesItsFirstFrame) {
  VipsImagePtr frames = [] {
    VipsImage* out = nullptr;
    VipsImagePtr red = Solid(200, 100, {250, 0, 0});
    VipsImagePtr blue = Solid(200, 100, {0, 0, 250});
    vips_join(red.get(), blue.get(), &out, VIPS_DIRECTION_VERTICAL, nullptr);
    return VipsImagePtr(out);
  }();
  // This field makes the GIF saver cut the 200 by 200 strip into two frames of 100 rows. The
  // height expected below is 90 raised to 100; both frames read as one picture would give 180.
  vips_image_set_int(frames.get(), VIPS_META_PAGE_HEIGHT, 100);
  std::string gif = PadGif(Save(frames.get(), ".gif"), kOversize);
  Result<Thumbnail> fit = FitImage(gif, "image/gif");
  ASSERT_TRUE(fit.has_value()) << fit.error().message;
  EXPECT_EQ(fit->width, 180);
  EXPECT_EQ(fit->height, 100);
  ExpectNear(PixelAt(Decode(fit->data).get(), 90, 50), {250, 0, 0}, "centre");
}

TEST_F(FitImageTest, LargeDataThatCannotBeDecodedFails) {
  std::string jpeg = Save(Noise(1000, 1000, 3).get(), ".jpg[Q=95]");
  std::string png = Save(Noise(700, 700, 4).get(), ".png");
  // Cutting at 1,000,000 bytes must remove real data yet leave more than the ceiling, or the file
  // would pass through undecoded.
  ASSERT_GT(png.size(), 1'100'000u);
  struct Case {
    std::string name;
    std::string data;
    std::string want_error;  // empty: any
  } cases[] = {
      {"cut jpeg", jpeg.substr(0, jpeg.size() * 3 / 4), ""},
      {"cut png", png.substr(0, 1'000'000), ""},
      {"png with damaged pixels", CraftPng(800, 600, kOversize), ""},
      {"tiff", Save(Noise(700, 700, 5).get(), ".tif"), "unsupported image format"},
      {"unreadable header", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(kOversize, 'z'), ""},
  };
  for (const Case& c : cases) {
    ASSERT_GT(c.data.size(), kBlobSizeCeiling) << c.name;
    Result<Thumbnail> fit = FitImage(c.data, "image/jpeg");
    ASSERT_FALSE(fit.has_value()) << c.name;
    if (!c.want_error.empty()) {
      EXPECT_EQ(fit.error().message, c.want_error) << c.name;
    }
  }
  // The uncut images do fit.
  EXPECT_TRUE(FitImage(jpeg, "image/jpeg").has_value());
  EXPECT_TRUE(FitImage(png, "image/png").has_value());
}

TEST_F(FitImageTest, EmptyDataFails) {
  // Emptiness is tested before the ceiling; otherwise zero bytes would count as small enough and
  // come back as a 1 by 1 success.
  Result<Thumbnail> fit = FitImage("", "image/png");
  ASSERT_FALSE(fit.has_value());
  EXPECT_EQ(fit.error().message, "empty image");
}

}  // namespace
}  // namespace images
