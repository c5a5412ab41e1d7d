// Inputs and the measured side of bench/thumbnail_bench.sh.
//
//   thumbnail_bench make-inputs DIR   writes the benchmark's images to DIR
//   thumbnail_bench fit FILE [REPEATS]
//       runs images::FitImage on FILE's bytes REPEATS times and prints the
//       attempt that fitted, the best wall time and the peak private memory

#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/proc_status.h"
#include "images/test_images.h"
#include "images/thumbnail.h"
#include "images/vips_init.h"

namespace {

using images::VipsImagePtr;

VipsImagePtr Own(int failed, VipsImage*& out) {
  if (failed != 0) {
    std::fprintf(stderr, "libvips: %s\n", images::TakeVipsError().c_str());
    std::exit(1);
  }
  return VipsImagePtr(out);
}

// Three bands of Gaussian noise, blurred: a photo-like picture whose
// compressed size follows the blur and the noise level.
VipsImagePtr Texture(int width, int height, double sigma, double blur, int seed) {
  VipsImagePtr bands[3];
  VipsImage* raw[3];
  for (int i = 0; i < 3; ++i) {
    VipsImage* noise = nullptr;
    VipsImagePtr owned = Own(
        vips_gaussnoise(&noise, width, height, "sigma", sigma, "seed", seed + i, nullptr), noise);
    VipsImage* blurred = nullptr;
    bands[i] = Own(vips_gaussblur(owned.get(), &blurred, blur, nullptr), blurred);
    raw[i] = bands[i].get();
  }
  VipsImage* joined = nullptr;
  VipsImagePtr rgb = Own(vips_bandjoin(raw, &joined, 3, nullptr), joined);
  VipsImage* narrow = nullptr;
  VipsImagePtr out = Own(vips_cast_uchar(rgb.get(), &narrow, nullptr), narrow);
  VipsImage* typed = nullptr;
  return Own(vips_copy(out.get(), &typed, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr),
             typed);
}

void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// A lossless WebP's image chunk rewrapped in the extended format with an
// unknown chunk after it, which decoders skip.
std::string PadWebp(const std::string& webp, uint32_t width, uint32_t height, size_t total) {
  std::string body = "WEBPVP8X";
  PutLittleEndian(body, 10, 4);
  body += std::string(4, '\0');
  PutLittleEndian(body, width - 1, 3);
  PutLittleEndian(body, height - 1, 3);
  size_t image = webp.find("VP8L");
  uint32_t length = static_cast<unsigned char>(webp[image + 4]) |
                    static_cast<unsigned char>(webp[image + 5]) << 8 |
                    static_cast<unsigned char>(webp[image + 6]) << 16 |
                    static_cast<unsigned char>(webp[image + 7]) << 24;
  body += webp.substr(image, 8 + length + length % 2);
  size_t pad = total > body.size() + 16 ? total - body.size() - 16 : 0;
  pad += pad % 2;
  body += "PADx";
  PutLittleEndian(body, static_cast<uint32_t>(pad), 4);
  body += std::string(pad, '\0');
  std::string out = "RIFF";
  PutLittleEndian(out, static_cast<uint32_t>(body.size()), 4);
  return out + body;
}

void Write(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
  std::printf("%s: %zu bytes\n", path.c_str(), data.size());
}

int MakeInputs(const std::string& dir) {
  using namespace images::testing;
  // The two photos: the PNG fits at the first attempt, the JPEG at the
  // fourth.
  Write(dir + "/photo-4000x3000.png", Save(Texture(4000, 3000, 90, 25, 1).get(), ".png"));
  Write(dir + "/photo-6000x4000.jpg", Save(Texture(6000, 4000, 70, 2.7, 11).get(), ".jpg[Q=67]"));

  // Inputs at the limits (pixels, or bytes a decode holds), for peak
  // memory: flat pictures padded past the ceiling, each too large at the
  // first attempt so that the later ones run too.
  constexpr size_t kPadded = 1'500'000;
  VipsImagePtr flat = Solid(10000, 10000, {40, 90, 160});
  Write(dir + "/limit-10000x10000.png", PadPng(Save(flat.get(), ".png"), kPadded));
  Write(dir + "/limit-10000x10000.jpg", PadJpeg(Save(flat.get(), ".jpg"), kPadded));
  VipsImagePtr flat_7000 = Solid(7000, 7000, {40, 90, 160});
  Write(dir + "/limit-7000x7000-progressive.jpg",
        PadJpeg(Save(flat_7000.get(), ".jpg[interlace]"), kPadded));
  VipsImagePtr flat_alpha = Solid(6100, 6100, {40, 90, 160, 200});
  VipsImage* wide = nullptr;
  VipsImagePtr wide_owned = Own(vips_cast_ushort(flat_alpha.get(), &wide, nullptr), wide);
  VipsImage* deep = nullptr;
  VipsImagePtr deep_owned =
      Own(vips_copy(wide, &deep, "interpretation", VIPS_INTERPRETATION_RGB16, nullptr), deep);
  Write(dir + "/limit-6100x6100-16bit-interlaced.png",
        PadPng(Save(deep, ".png[interlace,bitdepth=16]"), kPadded));
  VipsImagePtr flat_8600 = Solid(8600, 8600, {40, 90, 160});
  Write(dir + "/limit-8600x8600.gif", PadGif(Save(flat_8600.get(), ".gif"), kPadded));
  VipsImagePtr flat_6100 = Solid(6100, 6100, {40, 90, 160});
  Write(dir + "/limit-6100x6100.webp",
        PadWebp(Save(flat_6100.get(), ".webp[lossless]"), 6100, 6100, kPadded));
  return 0;
}

int Fit(const char* path, int repeats) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  const std::string data = content.str();

  bench::PrivateMemory memory;
  memory.Start();
  double best = 1e9;
  Result<images::Thumbnail> fit = Fail("not run");
  for (int i = 0; i < repeats; ++i) {
    auto start = std::chrono::steady_clock::now();
    fit = images::FitImage(data, "image/unknown");
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  if (!fit) {
    std::printf("error=\"%s\" seconds=%.3f peak_mb=%.1f growth_mb=%.1f\n",
                fit.error().message.c_str(), best, memory.PeakMb(), memory.GrowthMb());
    return 1;
  }
  int attempt = -1;
  if (Result<images::ImageSize> header = images::ReadImageSize(data)) {
    auto sizes = images::ShrinkSizes(*header);
    for (int i = 0; i < images::kShrinkAttempts && fit->data.size() != data.size(); ++i) {
      if (sizes[i] == images::ImageSize{fit->width, fit->height}) attempt = i;
    }
  }
  std::printf("attempt=%d size=%lldx%lld bytes=%zu seconds=%.3f peak_mb=%.1f growth_mb=%.1f\n",
              attempt, static_cast<long long>(fit->width), static_cast<long long>(fit->height),
              fit->data.size(), best, memory.PeakMb(), memory.GrowthMb());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!images::StartVips()) return 1;
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make-inputs" && argc == 3) return MakeInputs(argv[2]);
  if (mode == "fit" && argc >= 3) return Fit(argv[2], argc > 3 ? std::atoi(argv[3]) : 5);
  std::fprintf(stderr, "usage: thumbnail_bench make-inputs DIR | fit FILE [REPEATS]\n");
  return 2;
}
