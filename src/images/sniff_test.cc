#include "images/sniff.h"

#include <gtest/gtest.h>

#include <string>

#include "images/test_images.h"
#include "images/vips_init.h"

namespace images {
namespace {

using testing::CraftPng;
using testing::CraftWebp;
using testing::Save;
using testing::Solid;

class SniffTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartVips().has_value()); }
};

TEST_F(SniffTest, FormatFromMagicBytes) {
  struct Case {
    std::string data;
    ImageFormat want;
  } cases[] = {
      {std::string("\xFF\xD8\xFF\xE0rest", 8), ImageFormat::kJpeg},
      {std::string("\x89PNG\r\n\x1A\nrest", 12), ImageFormat::kPng},
      {"GIF87a....", ImageFormat::kGif},
      {"GIF89a....", ImageFormat::kGif},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), ImageFormat::kWebp},
      {std::string("\xFF\xD8", 2), ImageFormat::kUnknown},
      {std::string("\x89PNG\r\n", 6), ImageFormat::kUnknown},
      {"GIF88a....", ImageFormat::kUnknown},
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), ImageFormat::kUnknown},
      {std::string("RIFF\x10\0\0\0WEB", 11), ImageFormat::kUnknown},
      {std::string("II*\0", 4), ImageFormat::kUnknown},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", ImageFormat::kUnknown},
      {"%PDF-1.4", ImageFormat::kUnknown},
      {"", ImageFormat::kUnknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SniffFormat(c.data), c.want) << c.data;
  }
}

TEST_F(SniffTest, SizeOfEachFormat) {
  VipsImagePtr rgb = Solid(37, 23, {200, 10, 10});
  VipsImagePtr rgba = Solid(37, 23, {200, 10, 10, 128});
  struct Case {
    const char* suffix;
    VipsImage* picture;
  } cases[] = {
      {".jpg", rgb.get()},   {".png", rgba.get()},           {".gif", rgb.get()},
      {".webp", rgba.get()}, {".webp[lossless]", rgb.get()},
  };
  for (const Case& c : cases) {
    Result<ImageSize> size = ReadImageSize(Save(c.picture, c.suffix));
    ASSERT_TRUE(size.has_value()) << c.suffix << ": " << size.error().message;
    EXPECT_EQ(*size, (ImageSize{37, 23})) << c.suffix;
  }
}

TEST_F(SniffTest, SizeComesFromTheHeaderAlone) {
  // The pixel data is not even a zlib stream: reading the size must not
  // touch it.
  Result<ImageSize> png = ReadImageSize(CraftPng(20000, 20000, 64));
  ASSERT_TRUE(png.has_value()) << png.error().message;
  EXPECT_EQ(*png, (ImageSize{20000, 20000}));

  Result<ImageSize> webp = ReadImageSize(CraftWebp(7000, 7200));
  ASSERT_TRUE(webp.has_value()) << webp.error().message;
  EXPECT_EQ(*webp, (ImageSize{7000, 7200}));
}

TEST_F(SniffTest, AnimatedGifGivesItsScreenSize) {
  // Three frames of 30x20 stacked; the saver writes one frame per page.
  VipsImagePtr strip = Solid(30, 60, {0, 0, 255});
  vips_image_set_int(strip.get(), VIPS_META_PAGE_HEIGHT, 20);
  std::string gif = Save(strip.get(), ".gif");
  Result<ImageSize> size = ReadImageSize(gif);
  ASSERT_TRUE(size.has_value()) << size.error().message;
  EXPECT_EQ(*size, (ImageSize{30, 20}));
}

TEST_F(SniffTest, OtherFormatsAreNotOpened) {
  VipsImagePtr rgb = Solid(37, 23, {200, 10, 10});
  for (const char* suffix : {".tif", ".ppm", ".jp2"}) {
    Result<ImageSize> size = ReadImageSize(Save(rgb.get(), suffix));
    ASSERT_FALSE(size.has_value()) << suffix;
    EXPECT_EQ(size.error().message, "unsupported image format");
  }
  Result<ImageSize> svg = ReadImageSize("<svg width=\"10\" height=\"10\"/>");
  ASSERT_FALSE(svg.has_value());
  EXPECT_EQ(svg.error().message, "unsupported image format");
}

TEST_F(SniffTest, UnreadableHeadersFail) {
  std::string png = Save(Solid(37, 23, {1, 2, 3}).get(), ".png");
  std::string jpeg = Save(Solid(37, 23, {1, 2, 3}).get(), ".jpg");
  std::string gif = Save(Solid(37, 23, {1, 2, 3}).get(), ".gif");
  std::string webp = Save(Solid(37, 23, {1, 2, 3}).get(), ".webp");
  const std::string cases[] = {
      png.substr(0, 20),   // cut inside IHDR
      jpeg.substr(0, 40),  // cut before the frame header
      gif.substr(0, 8),
      webp.substr(0, 14),
      std::string("\xFF\xD8\xFF") + std::string(100, 'z'),
      std::string("\x89PNG\r\n\x1A\n", 8) + std::string(100, 'z'),
  };
  for (const std::string& data : cases) {
    Result<ImageSize> size = ReadImageSize(data);
    ASSERT_FALSE(size.has_value()) << data.size();
    EXPECT_TRUE(size.error().message.starts_with("failed to read image header: "))
        << size.error().message;
  }
}

}  // namespace
}  // namespace images
