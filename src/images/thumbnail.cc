#include "images/thumbnail.h"

#include <fmt/format.h>
#include <vips/vips.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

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
// flattening onto black. Scaling is linear, so flattening first is the same
// as scaling the premultiplied picture, and scales three bands, not four.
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
                  static_cast<double>(size.height) / picture->Ysize, "kernel", VIPS_KERNEL_CUBIC,
                  nullptr) != 0) {
    return std::unexpected(VipsFailure("failed to scale image: "));
  }
  VipsImagePtr scaled_ptr(scaled);
  CappedSink sink;
  sink.data.reserve(kBlobSizeCeiling);
  VipsTargetCustomPtr target(vips_target_custom_new());
  g_signal_connect(target.get(), "write", G_CALLBACK(WriteCapped), &sink);
  int failed = vips_jpegsave_target(scaled, VIPS_TARGET(target.get()), "Q", kJpegQuality, "strip",
                                    TRUE, nullptr);
  if (sink.over) {
    vips_error_clear();
    return std::nullopt;
  }
  if (failed != 0) return std::unexpected(VipsFailure("failed to make JPEG: "));
  return std::move(sink.data);
}

// An attempt that decodes data afresh, streaming it through the scaler.
Result<std::optional<std::string>> EncodeStreamed(std::string_view data, ImageSize size) {
  Result<VipsImagePtr> picture = OpenPrepared(data);
  if (!picture) return std::unexpected(picture.error());
  return EncodeWithin(picture->get(), size);
}

// How an image decodes: the bytes held at once, and whether the later
// attempts share one decoded copy. Baseline JPEG and plain PNG decode row by
// row, so the copy (three bytes a pixel) is all they hold, and it saves
// decoding again. The others hold the whole picture inside the decoder on
// every decode, where a copy would only add to it: a progressive JPEG keeps
// every DCT coefficient (two bytes a sample, counted here as if no chroma
// were subsampled), an interlaced PNG its raw pixels, a GIF an RGBA canvas,
// a WebP an RGBA canvas and an RGBA frame.
struct DecodePlan {
  int64_t held_bytes = 0;
  bool share_copy = false;
};

DecodePlan PlanDecode(ImageFormat format, VipsImage* header) {
  const int64_t pixels = int64_t{header->Xsize} * header->Ysize;
  int interlaced = 0;
  if (vips_image_get_typeof(header, "interlaced") != 0) {
    vips_image_get_int(header, "interlaced", &interlaced);
  }
  switch (format) {
    case ImageFormat::kJpeg:
      if (interlaced) return {pixels * header->Bands * 2, false};
      return {pixels * 3, true};
    case ImageFormat::kPng:
      if (interlaced) return {pixels * int64_t{VIPS_IMAGE_SIZEOF_PEL(header)}, false};
      return {pixels * 3, true};
    case ImageFormat::kGif:
      return {pixels * 4, false};
    case ImageFormat::kWebp:
      return {pixels * 8, false};
    case ImageFormat::kUnknown:
      break;
  }
  return {};
}

Result<Thumbnail> Shrink(std::string_view data, ImageSize size, bool share_copy) {
  const std::array<ImageSize, kShrinkAttempts> sizes = ShrinkSizes(size);
  // Most oversized images fit at the first scale; streaming that attempt
  // means they are never held decoded.
  Result<std::optional<std::string>> jpeg = EncodeStreamed(data, sizes[0]);
  int attempt = 0;
  if (jpeg && !*jpeg) {
    VipsImagePtr decoded;
    if (share_copy) {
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
  return Thumbnail{std::move(**jpeg), "image/jpeg", sizes[attempt].width, sizes[attempt].height};
}

}  // namespace

std::array<ImageSize, kShrinkAttempts> ShrinkSizes(ImageSize size) {
  std::array<ImageSize, kShrinkAttempts> sizes;
  double scale = kFirstScale;
  for (ImageSize& out : sizes) {
    out.width =
        std::max(kSmallestSide, static_cast<int64_t>(static_cast<double>(size.width) * scale));
    out.height =
        std::max(kSmallestSide, static_cast<int64_t>(static_cast<double>(size.height) * scale));
    scale *= kScaleStep;
  }
  return sizes;
}

Result<Thumbnail> FitImage(std::string data, std::string mime_type) {
  if (Status started = StartVips(); !started) return std::unexpected(started.error());
  if (data.empty()) return Fail("empty image");
  Result<VipsImagePtr> header = OpenImage(data);
  ImageSize size{1, 1};
  if (header) {
    size = {(*header)->Xsize, (*header)->Ysize};
    if (size.width * size.height > kMaxPixels) {
      return Fail(fmt::format("image too large: {}x{} pixels", size.width, size.height));
    }
  }
  if (data.size() <= kBlobSizeCeiling) {
    return Thumbnail{std::move(data), std::move(mime_type), size.width, size.height};
  }
  // The loader that could not read the header cannot decode the rest.
  if (!header) return std::unexpected(header.error());
  DecodePlan plan = PlanDecode(SniffFormat(data), header->get());
  if (plan.held_bytes > kMaxDecodeBytes) {
    return Fail(fmt::format("image too large to decode: {}x{} pixels", size.width, size.height));
  }
  header->reset();
  return Shrink(data, size, plan.share_copy);
}

}  // namespace images
