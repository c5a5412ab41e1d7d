/*
 * Makes image bytes for tests by two routes: drawing with libvips and encoding the result, or
 * writing and editing PNG, JPEG, GIF and WebP bytes directly, so that a header can claim a size
 * its pixels don't have. The padding and resizing functions work on finished files, such as Save()
 * returns, and find their place by the format's own layout, so they need well-formed input. A
 * failing libvips call ends in a std::runtime_error with the text from TakeVipsError().
 */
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
    // One step per bit, low bit first: 0u - (crc & 1u) is all ones when the low bit is set and
    // zero otherwise, so the polynomial is mixed in without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string PngChunk(std::string_view type, std::string_view body) {
  std::string chunk;
  PutBigEndian(chunk, static_cast<uint32_t>(body.size()));
  // The length field counts the body alone, while the checksum covers type and body, hence the
  // joined string. An empty body gives 12 bytes: length, type and checksum, four each.
  std::string typed = std::string(type) + std::string(body);
  chunk += typed;
  PutBigEndian(chunk, Crc32(typed));
  return chunk;
}

}  // namespace

VipsImagePtr Solid(int width, int height, const std::vector<double>& ink) {
  VipsImage* black = nullptr;
  VipsImagePtr base = Check(
      vips_black(&black, width, height, "bands", static_cast<int>(ink.size()), nullptr), black);
  // Black is zero in each band, so 1 * 0 + ink leaves the ink itself; "uchar" keeps the result
  // 8-bit.
  std::vector<double> ones(ink.size(), 1.0);
  VipsImage* out = nullptr;
  VipsImagePtr painted =
      Check(vips_linear(base.get(), &out, ones.data(), const_cast<double*>(ink.data()),
                        static_cast<int>(ink.size()), "uchar", TRUE, nullptr),
            out);
  // The interpretation settles what extra bands mean: a fourth band is alpha under sRGB, a second
  // one under B_W.
  VipsInterpretation type = ink.size() >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
  VipsImage* typed = nullptr;
  return Check(vips_copy(painted.get(), &typed, "interpretation", type, nullptr), typed);
}

// seed must not be -1: that makes the state zero, and xorshift never leaves zero. The multiplier
// is odd, so different seeds start from different states.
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
  VipsImage* image = vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height, 3,
                                                     VIPS_FORMAT_UCHAR);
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
  // With room for a chunk the result is exactly total bytes: growing 200 bytes to 1,000 takes 788
  // of filler plus 12 of overhead. With less room an empty chunk still goes in, 12 bytes more than
  // the input.
  size_t body = total > png.size() + kChunkOverhead ? total - png.size() - kChunkOverhead : 0;
  png.insert(png.size() - kIendSize, PngChunk("prVt", std::string(body, 'x')));
  return png;
}

std::string PadJpeg(std::string jpeg, size_t total) {
  std::string segments;
  while (jpeg.size() + segments.size() < total) {
    size_t body = std::min<size_t>(60000, total - jpeg.size() - segments.size());
    // A segment needs 4 bytes for marker and length, so a remainder of 1 to 3 bytes overshoots
    // total slightly. The length field counts itself but not the marker: a 60,000-byte segment
    // stores 59,998 and carries 59,996 filler bytes.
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
  // Filler comes in whole sub-blocks of 256 bytes, a length byte and 255 characters, so this loop
  // can pass total by up to 255 bytes. The zero byte after it ends the extension.
  while (gif.size() + comment.size() + 1 < total) {
    comment.push_back(static_cast<char>(255));
    comment += std::string(255, 'x');
  }
  comment.push_back('\0');
  gif.insert(at, comment);
  return gif;
}

std::string CraftPng(uint32_t width, uint32_t height, size_t idat_size, int bit_depth,
                     int colour_type, bool interlaced) {
  std::string ihdr;
  PutBigEndian(ihdr, width);
  PutBigEndian(ihdr, height);
  ihdr.push_back(static_cast<char>(bit_depth));
  ihdr.push_back(static_cast<char>(colour_type));
  ihdr.push_back('\0');  // compression
  ihdr.push_back('\0');  // filter
  ihdr.push_back(interlaced ? '\1' : '\0');
  return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", ihdr) +
         PngChunk("IDAT", std::string(idat_size, '\0')) + PngChunk("IEND", "");
}

std::string CraftWebp(uint32_t width, uint32_t height, size_t total) {
  std::string bits;
  bits.push_back('\x2F');
  // VP8L packs each side, less one, into 14 bits, so a side may be 1 to 16384; 6200 by 6100 stores
  // 6199 | 6099 << 14.
  PutLittleEndian(bits, (width - 1) | (height - 1) << 14);
  bits += std::string(11, '\0');
  std::string image = "VP8L";
  PutLittleEndian(image, static_cast<uint32_t>(bits.size()));
  image += bits;
  std::string body = "WEBP";
  if (total == 0) {
    body += image;
  } else {
    body += "VP8X";
    PutLittleEndian(body, 10);
    PutLittleEndian(body, 0);  // flags and reserved
    for (uint32_t side : {width - 1, height - 1}) {
      for (int shift = 0; shift < 24; shift += 8) body.push_back(static_cast<char>(side >> shift));
    }
    body += image;
    // The 16 bytes are two 8-byte headers still to be added, RIFF's and the filler chunk's own.
    // RIFF chunks are padded to even length, so an odd pad is rounded up and the file ends one
    // byte over total.
    size_t pad = total > body.size() + 16 ? total - body.size() - 16 : 0;
    pad += pad % 2;
    body += "PADx";
    PutLittleEndian(body, static_cast<uint32_t>(pad));
    body += std::string(pad, '\0');
  }
  std::string out = "RIFF";
  PutLittleEndian(out, static_cast<uint32_t>(body.size()));
  return out + body;
}

std::string ResizeJpegHeader(std::string jpeg, uint16_t width, uint16_t height) {
  // Walk the marker segments to the frame header (SOF0..SOF15 bar DHT, JPG
  // and DAC): length, precision, height, width.
  size_t at = 2;
  while (at + 9 < jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
    unsigned char marker = static_cast<unsigned char>(jpeg[at + 1]);
    size_t length =
        static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]);
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      jpeg[at + 5] = static_cast<char>(height >> 8);
      jpeg[at + 6] = static_cast<char>(height & 0xFF);
      jpeg[at + 7] = static_cast<char>(width >> 8);
      jpeg[at + 8] = static_cast<char>(width & 0xFF);
      return jpeg;
    }
    at += 2 + length;
  }
  throw std::runtime_error("no frame header");
}

std::string ResizeGifHeader(std::string gif, uint16_t width, uint16_t height) {
  auto put = [&gif, width, height](size_t at) {
    gif[at] = static_cast<char>(width & 0xFF);
    gif[at + 1] = static_cast<char>(width >> 8);
    gif[at + 2] = static_cast<char>(height & 0xFF);
    gif[at + 3] = static_cast<char>(height >> 8);
  };
  put(6);  // logical screen
  // The first image descriptor, past the colour table and any extensions.
  size_t at = 13;
  unsigned char flags = static_cast<unsigned char>(gif[10]);
  if (flags & 0x80) at += 3u << ((flags & 0x07) + 1);
  while (at < gif.size() && gif[at] == '\x21') {
    // Step over the introducer and label, then hop between sub-blocks by their length bytes up to
    // the zero terminator.
    at += 2;
    while (at < gif.size() && gif[at] != '\0') at += 1 + static_cast<unsigned char>(gif[at]);
    ++at;
  }
  if (at + 9 > gif.size() || gif[at] != '\x2C') throw std::runtime_error("no image descriptor");
  // Width and height follow the separator byte and two 2-byte offsets, hence 5; the check above
  // keeps all four bytes inside the file.
  put(at + 5);
  return gif;
}

}  // namespace images::testing
