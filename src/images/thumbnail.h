#pragma once
// Fitting an image into the blob size the PDS takes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/error.h"
#include "images/sniff.h"

namespace images {

// At most this much of an image body is read.
inline constexpr size_t kImageReadLimit = 2'097'152;
// Images up to this size are uploaded as they came; shrunk ones must not
// exceed it.
inline constexpr size_t kBlobSizeCeiling = 921'600;
inline constexpr int kShrinkAttempts = 5;
inline constexpr double kFirstScale = 0.9;
inline constexpr double kScaleStep = 0.8;
inline constexpr int64_t kSmallestSide = 100;
inline constexpr int kJpegQuality = 85;
// Headers declaring more pixels than this are refused before any decoding.
inline constexpr int64_t kMaxPixels = 100'000'000;
// The most a decode may hold at once: three bytes a pixel at kMaxPixels.
inline constexpr int64_t kMaxDecodeBytes = 300'000'000;

// What to upload: the bytes, their MIME type and their pixel size.
struct Thumbnail {
  std::string data;
  std::string mime_type;
  int64_t width = 1;
  int64_t height = 1;
};

// The size of each shrink attempt for an image of the given size: the scale
// starts at kFirstScale and is multiplied by kScaleStep per attempt; each
// side is truncated and raised to kSmallestSide on its own.
std::array<ImageSize, kShrinkAttempts> ShrinkSizes(ImageSize size);

// Makes data (of the given MIME type) fit kBlobSizeCeiling:
//  - the size is read from the header only; 1 by 1 when it can't be read;
//  - a header declaring more than kMaxPixels fails, whatever the data's
//    length;
//  - data of at most kBlobSizeCeiling bytes comes back byte for byte with
//    its MIME type, never decoded;
//  - larger data is decoded (JPEG, PNG, GIF, WebP only) and tried at each
//    ShrinkSizes() size in turn, scaled with a Catmull-Rom kernel,
//    transparency flattened onto black, and encoded as JPEG at quality
//    kJpegQuality; the first that fits is returned as "image/jpeg" with its
//    size. Fails when none fits, on any decoding or encoding failure, and
//    before decoding when the decoder would hold more than kMaxDecodeBytes
//    (a progressive JPEG, an interlaced PNG, a GIF or a WebP holds the whole
//    picture while it decodes, some at more than three bytes a pixel).
// Error texts are for tests and diagnosis only. Safe to call from several
// threads at once.
Result<Thumbnail> FitImage(std::string data, std::string mime_type);

}  // namespace images
