#include "images/thumbnail.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <vips/vips.h>

#include "images/vips_image.h"
#include "images/vips_init.h"

namespace images {
namespace {

Error VipsFailure(std::string_view what) { return Error{std::string(what) + TakeVipsError()}; }

// Collects the encoder's output and refuses to take more than the ceiling:
// the refusal stops the whole pipeline, decoding included, so an attempt
// that cannot fit costs only the part of the work that proved it.
struct CappedSink {
  std::string data;
  bool over = false;
};

gint64 WriteCapped(VipsTargetCustom*, const void* bytes, gint64 length, gpointer user) {
  auto* sink = static_cast<CappedSink*>(user);
  if (sink->data.size() + static_cast<size_t>(length) > kBlobSizeCeiling) {
    sink->over = true;
    return -1;
  }
  sink->data.append(static_cast<const char*>(bytes), static_cast<size_t>(length));
  return length;
}

// The picture as the encoder sees it: 8-bit sRGB, three bands. The encoder
// writes the colour of an RGBA canvas with premultiplied alpha, so
// transparent parts come out black and translucent parts darkened, which is
// flattening onto black. Flattening before scaling gives the same pixels as
// scaling the premultiplied picture, as scaling is linear.
Result<VipsImagePtr> Prepare(VipsImagePtr image) {
  if (image->Type != VIPS_INTERPRETATION_sRGB || image->BandFmt != VIPS_FORMAT_UCHAR) {
    VipsImage* out = nullptr;
    if (vips_colourspace(image.get(), &out, VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
      return std::unexpected(VipsFailure("failed to convert image: "));
    }
    image.reset(out);
  }
  if (vips_image_hasalpha(image.get())) {
    VipsImage* out = nullptr;
    if (vips_flatten(image.get(), &out, nullptr) != 0) {
      return std::unexpected(VipsFailure("failed to flatten image: "));
    }
    image.reset(out);
  }
  if (image->BandFmt != VIPS_FORMAT_UCHAR) {
    VipsImage* out = nullptr;
    if (vips_cast_uchar(image.get(), &out, nullptr) != 0) {
      return std::unexpected(VipsFailure("failed to convert image: "));
    }
    image.reset(out);
  }
  return image;
}

Result<VipsImagePtr> OpenPrepared(std::string_view data) {
  Result<VipsImagePtr> image = OpenImage(data);
  if (!image) return image;
  return Prepare(std::move(*image));
}

// One attempt: the JPEG of picture scaled to size, or nothing when it would
// exceed the ceiling.
Result<std::optional<std::string>> EncodeWithin(VipsImage* picture, ImageSize size) {
  VipsImage* scaled = nullptr;
  if (vips_resize(picture, &scaled, static_cast<double>(size.width) / picture->Xsize, "vscale",
                  static_cast<double>(size.height) / picture->Ysize, "kernel",
                  VIPS_KERNEL_CUBIC, nullptr) != 0) {
    return std::unexpected(VipsFailure("failed to scale image: "));
  }
  VipsImagePtr scaled_ptr(scaled);
  CappedSink sink;
  sink.data.reserve(kBlobSizeCeiling);
  VipsTargetCustomPtr target(vips_target_custom_new());
  g_signal_connect(target.get(), "write", G_CALLBACK(WriteCapped), &sink);
  int failed = vips_jpegsave_target(scaled, VIPS_TARGET(target.get()), "Q", kJpegQuality,
                                    "strip", TRUE, nullptr);
  if (sink.over) {
    vips_error_clear();
    return std::nullopt;
  }
  if (failed != 0) return std::unexpected(VipsFailure("failed to encode image: "));
  return std::move(sink.data);
}

// An attempt that decodes data afresh, streaming it through the scaler.
Result<std::optional<std::string>> EncodeStreamed(std::string_view data, ImageSize size) {
  Result<VipsImagePtr> picture = OpenPrepared(data);
  if (!picture) return std::unexpected(picture.error());
  return EncodeWithin(picture->get(), size);
}

// JPEG and PNG decode row by row, so a second attempt is cheapest from one
// decoded copy. The GIF and WebP loaders build the whole frame themselves on
// every open; a copy of it would double the memory for little gain.
bool KeepsDecodedCopy(ImageFormat format) {
  return format == ImageFormat::kJpeg || format == ImageFormat::kPng;
}

Result<Thumbnail> Shrink(std::string_view data, ImageSize size) {
  const std::array<ImageSize, kShrinkAttempts> sizes = ShrinkSizes(size);
  // Most oversized images fit at the first scale; streaming that attempt
  // means they are never held decoded.
  Result<std::optional<std::string>> jpeg = EncodeStreamed(data, sizes[0]);
  int attempt = 0;
  if (jpeg && !*jpeg) {
    VipsImagePtr decoded;
    if (KeepsDecodedCopy(SniffFormat(data))) {
      Result<VipsImagePtr> picture = OpenPrepared(data);
      if (!picture) return std::unexpected(picture.error());
      decoded.reset(vips_image_copy_memory(picture->get()));
      if (!decoded) return std::unexpected(VipsFailure("failed to decode image: "));
    }
    while (jpeg && !*jpeg && ++attempt < kShrinkAttempts) {
      jpeg = decoded ? EncodeWithin(decoded.get(), sizes[attempt])
                     : EncodeStreamed(data, sizes[attempt]);
    }
  }
  if (!jpeg) return std::unexpected(jpeg.error());
  if (!*jpeg) return Fail(fmt::format("image does not fit in {} bytes", kBlobSizeCeiling));
  return Thumbnail{std::move(**jpeg), "image/jpeg", sizes[attempt].width,
                   sizes[attempt].height};
}

}  // namespace

std::array<ImageSize, kShrinkAttempts> ShrinkSizes(ImageSize size) {
  std::array<ImageSize, kShrinkAttempts> sizes;
  double scale = kFirstScale;
  for (ImageSize& out : sizes) {
    out.width = std::max(kSmallestSide, static_cast<int64_t>(static_cast<double>(size.width) * scale));
    out.height =
        std::max(kSmallestSide, static_cast<int64_t>(static_cast<double>(size.height) * scale));
    scale *= kScaleStep;
  }
  return sizes;
}

Result<Thumbnail> FitImage(std::string data, std::string mime_type) {
  if (Status started = StartVips(); !started) return std::unexpected(started.error());
  if (data.empty()) return Fail("empty image");
  Result<ImageSize> size = ReadImageSize(data);
  if (size) {
    int64_t limit = SniffFormat(data) == ImageFormat::kWebp ? kMaxWebpPixels : kMaxPixels;
    if (size->width * size->height > limit) {
      return Fail(fmt::format("image too large: {}x{} pixels", size->width, size->height));
    }
  }
  if (data.size() <= kBlobSizeCeiling) {
    ImageSize known = size.value_or(ImageSize{1, 1});
    return Thumbnail{std::move(data), std::move(mime_type), known.width, known.height};
  }
  // The loader that could not read the header cannot decode the rest.
  if (!size) return std::unexpected(size.error());
  return Shrink(data, *size);
}

}  // namespace images
