#pragma once
// Image format by content, and the size an image's header declares.
//
// Only JPEG, PNG, GIF and WebP are ever opened, each with its own libvips
// loader. Anything else (TIFF, SVG, PDF, HEIC ...) is never handed to
// libvips, whose generic loader would open many more formats.

#include <cstdint>
#include <string_view>

#include "common/error.h"
#include "images/vips_image.h"

namespace images {

enum class ImageFormat { kUnknown, kJpeg, kPng, kGif, kWebp };

// The format named by the leading magic bytes of data.
ImageFormat SniffFormat(std::string_view data);

struct ImageSize {
  int64_t width = 0;
  int64_t height = 0;

  bool operator==(const ImageSize&) const = default;
};

// Opens data with the loader of its format. Only the header is read here;
// pixels are decoded when first used, top to bottom and once only, and any
// damage (truncation included) fails that use. For a GIF or an animated WebP
// the image is the first frame. data must outlive the image. Fails with
// "unsupported image format" for other formats, or "failed to read image
// header: <libvips text>". Needs StartVips().
Result<VipsImagePtr> OpenImage(std::string_view data);

// Width and height as the header declares them, with no pixel decoded.
// Fails as OpenImage does. Needs StartVips().
Result<ImageSize> ReadImageSize(std::string_view data);

}  // namespace images
