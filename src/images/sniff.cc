#include "images/sniff.h"

namespace images {
namespace {

bool StartsWith(std::string_view data, std::string_view magic, size_t at = 0) {
  return data.size() >= at + magic.size() && data.substr(at, magic.size()) == magic;
}

// The four loaders share one signature.
using Loader = int (*)(void* buffer, size_t length, VipsImage** out, ...);

Loader LoaderFor(ImageFormat format) {
  switch (format) {
    case ImageFormat::kJpeg:
      return vips_jpegload_buffer;
    case ImageFormat::kPng:
      return vips_pngload_buffer;
    case ImageFormat::kGif:
      return vips_gifload_buffer;
    case ImageFormat::kWebp:
      return vips_webpload_buffer;
    case ImageFormat::kUnknown:
      break;
  }
  return nullptr;
}

}  // namespace

ImageFormat SniffFormat(std::string_view data) {
  if (StartsWith(data, "\xFF\xD8\xFF")) return ImageFormat::kJpeg;
  if (StartsWith(data, "\x89PNG\r\n\x1A\n")) return ImageFormat::kPng;
  if (StartsWith(data, "GIF87a") || StartsWith(data, "GIF89a")) return ImageFormat::kGif;
  if (StartsWith(data, "RIFF") && StartsWith(data, "WEBP", 8)) return ImageFormat::kWebp;
  return ImageFormat::kUnknown;
}

Result<VipsImagePtr> OpenImage(std::string_view data) {
  Loader load = LoaderFor(SniffFormat(data));
  if (load == nullptr) return Fail("unsupported image format");
  // Decoding stops at the first error rather than filling in grey, so a
  // truncated body is refused instead of uploaded half blank.
  VipsImage* image = nullptr;
  if (load(const_cast<char*>(data.data()), data.size(), &image, "access", VIPS_ACCESS_SEQUENTIAL,
           "fail_on", VIPS_FAIL_ON_ERROR, nullptr) != 0) {
    return Fail("failed to read image header: " + TakeVipsError());
  }
  return VipsImagePtr(image);
}

Result<ImageSize> ReadImageSize(std::string_view data) {
  Result<VipsImagePtr> image = OpenImage(data);
  if (!image) return std::unexpected(image.error());
  return ImageSize{(*image)->Xsize, (*image)->Ysize};
}

}  // namespace images
