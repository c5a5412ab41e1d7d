#include "images/test_images.h"

#include <stdexcept>

namespace images::testing {
namespace {

// out by reference: it is read only after the call that fills it.
VipsImagePtr Check(int failed, VipsImage*& out) {
  if (failed != 0) throw std::runtime_error(TakeVipsError());
  return VipsImagePtr(out);
}

void PutBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

void PutLittleEndian(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
}

uint32_t Crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string PngChunk(std::string_view type, std::string_view body) {
  std::string chunk;
  PutBigEndian(chunk, static_cast<uint32_t>(body.size()));
  std::string typed = std::string(type) + std::string(body);
  chunk += typed;
  PutBigEndian(chunk, Crc32(typed));
  return chunk;
}

}  // namespace

VipsImagePtr Solid(int width, int height, const std::vector<double>& ink) {
  VipsImage* black = nullptr;
  VipsImagePtr base = Check(vips_black(&black, width, height, "bands",
                                       static_cast<int>(ink.size()), nullptr),
                            black);
  std::vector<double> ones(ink.size(), 1.0);
  VipsImage* out = nullptr;
  VipsImagePtr painted =
      Check(vips_linear(base.get(), &out, ones.data(), const_cast<double*>(ink.data()),
                        static_cast<int>(ink.size()), "uchar", TRUE, nullptr),
            out);
  VipsInterpretation type = ink.size() >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
  VipsImage* typed = nullptr;
  return Check(vips_copy(painted.get(), &typed, "interpretation", type, nullptr), typed);
}

VipsImagePtr Noise(int width, int height, int seed) {
  // xorshift64: fast, and the same bytes on every machine.
  uint64_t state = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(seed + 1);
  std::string pixels(static_cast<size_t>(width) * height * 3, '\0');
  for (char& value : pixels) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    value = static_cast<char>(state >> 56);
  }
  VipsImage* image = vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height,
                                                     3, VIPS_FORMAT_UCHAR);
  if (image == nullptr) throw std::runtime_error(TakeVipsError());
  image->Type = VIPS_INTERPRETATION_sRGB;
  return VipsImagePtr(image);
}

VipsImagePtr Beside(VipsImage* a, VipsImage* b) {
  VipsImage* out = nullptr;
  return Check(vips_join(a, b, &out, VIPS_DIRECTION_HORIZONTAL, nullptr), out);
}

std::string Save(VipsImage* image, const char* suffix) {
  void* buffer = nullptr;
  size_t length = 0;
  if (vips_image_write_to_buffer(image, suffix, &buffer, &length, nullptr) != 0) {
    throw std::runtime_error(TakeVipsError());
  }
  std::string out(static_cast<char*>(buffer), length);
  g_free(buffer);
  return out;
}

VipsImagePtr Decode(std::string_view data) {
  VipsImage* image = vips_image_new_from_buffer(data.data(), data.size(), "", nullptr);
  if (image == nullptr) throw std::runtime_error(TakeVipsError());
  // Detach from data, which may not live as long as the image.
  VipsImagePtr loaded(image);
  VipsImagePtr copy(vips_image_copy_memory(loaded.get()));
  if (!copy) throw std::runtime_error(TakeVipsError());
  return copy;
}

std::vector<double> PixelAt(VipsImage* image, int x, int y) {
  double* values = nullptr;
  int count = 0;
  if (vips_getpoint(image, &values, &count, x, y, nullptr) != 0) {
    throw std::runtime_error(TakeVipsError());
  }
  std::vector<double> out(values, values + count);
  g_free(values);
  return out;
}

std::string PadPng(std::string png, size_t total) {
  constexpr size_t kChunkOverhead = 12;
  constexpr size_t kIendSize = 12;
  size_t body = total > png.size() + kChunkOverhead ? total - png.size() - kChunkOverhead : 0;
  png.insert(png.size() - kIendSize, PngChunk("prVt", std::string(body, 'x')));
  return png;
}

std::string PadJpeg(std::string jpeg, size_t total) {
  std::string segments;
  while (jpeg.size() + segments.size() < total) {
    size_t body = std::min<size_t>(60000, total - jpeg.size() - segments.size());
    body = std::max<size_t>(body, 4);
    segments += "\xFF\xFE";
    segments.push_back(static_cast<char>((body - 2) >> 8 & 0xFF));
    segments.push_back(static_cast<char>((body - 2) & 0xFF));
    segments += std::string(body - 4, 'x');
  }
  jpeg.insert(2, segments);
  return jpeg;
}

std::string PadGif(std::string gif, size_t total) {
  // Header (6), logical screen descriptor (7), then the global colour table
  // when its flag is set.
  size_t at = 13;
  unsigned char flags = static_cast<unsigned char>(gif[10]);
  if (flags & 0x80) at += 3u << ((flags & 0x07) + 1);
  std::string comment = "\x21\xFE";
  while (gif.size() + comment.size() + 1 < total) {
    comment.push_back(static_cast<char>(255));
    comment += std::string(255, 'x');
  }
  comment.push_back('\0');
  gif.insert(at, comment);
  return gif;
}

std::string CraftPng(uint32_t width, uint32_t height, size_t idat_size) {
  std::string ihdr;
  PutBigEndian(ihdr, width);
  PutBigEndian(ihdr, height);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", ihdr) +
         PngChunk("IDAT", std::string(idat_size, '\0')) + PngChunk("IEND", "");
}

std::string CraftWebp(uint32_t width, uint32_t height) {
  std::string bits;
  bits.push_back('\x2F');
  uint32_t packed = (width - 1) | (height - 1) << 14;
  PutLittleEndian(bits, packed);
  bits += std::string(11, '\0');
  std::string chunk = "VP8L";
  PutLittleEndian(chunk, static_cast<uint32_t>(bits.size()));
  chunk += bits;
  std::string out = "RIFF";
  PutLittleEndian(out, static_cast<uint32_t>(4 + chunk.size()));
  return out + "WEBP" + chunk;
}

}  // namespace images::testing
