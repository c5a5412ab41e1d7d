#pragma once
// Pictures for the tests of this room, made with libvips at test time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "images/vips_image.h"

namespace images::testing {

// A width by height picture of one colour; ink has one value per band
// (3: RGB, 4: RGBA, 1: grey, 2: grey and alpha), format 8-bit.
VipsImagePtr Solid(int width, int height, const std::vector<double>& ink);

// Uncorrelated RGB noise: hard to compress, so encoded sizes grow with the
// pixel count.
VipsImagePtr Noise(int width, int height, int seed);

// Picture a placed beside picture b (same height and bands).
VipsImagePtr Beside(VipsImage* a, VipsImage* b);

// Encoded with the saver the suffix names, e.g. ".png", ".jpg[Q=95]".
std::string Save(VipsImage* image, const char* suffix);

// Any image libvips reads, for checking results.
VipsImagePtr Decode(std::string_view data);

// The band values of one pixel.
std::vector<double> PixelAt(VipsImage* image, int x, int y);

// The same picture grown to total bytes with data its decoder skips: a
// private chunk before IEND, COM segments after SOI, a comment extension
// after the GIF header.
std::string PadPng(std::string png, size_t total);
std::string PadJpeg(std::string jpeg, size_t total);
std::string PadGif(std::string gif, size_t total);

// A PNG whose header declares width by height pixels, followed by an IDAT
// chunk of idat_size zero bytes (not a valid zlib stream) and IEND.
// colour_type is PNG's (2: RGB, 6: RGBA).
std::string CraftPng(uint32_t width, uint32_t height, size_t idat_size, int bit_depth = 8,
                     int colour_type = 2, bool interlaced = false);

// A lossless WebP whose header declares width by height pixels, followed by
// a few meaningless bytes; with total, in the extended format and grown to
// total bytes with an unknown chunk.
std::string CraftWebp(uint32_t width, uint32_t height, size_t total = 0);

// The same JPEG or GIF with the size in its header (frame header; logical
// screen and first frame) changed; the data after it no longer matches.
std::string ResizeJpegHeader(std::string jpeg, uint16_t width, uint16_t height);
std::string ResizeGifHeader(std::string gif, uint16_t width, uint16_t height);

}  // namespace images::testing
