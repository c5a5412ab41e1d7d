// The baseline for bench/thumbnail_bench.sh: the shrink attempts as a plain
// libvips program does them: decode once, then resize and encode each
// attempt in full until one fits.
//
// Usage: thumbnail_baseline FILE [REPEATS]

#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/proc_status.h"

namespace {

constexpr size_t kCeiling = 921'600;

struct Outcome {
  int attempt = -1;
  int width = 0;
  int height = 0;
  size_t bytes = 0;
};

int Load(const std::string& data, VipsImage** out) {
  void* buffer = const_cast<char*>(data.data());
  if (data.starts_with("\x89PNG")) {
    return vips_pngload_buffer(buffer, data.size(), out, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  }
  return vips_jpegload_buffer(buffer, data.size(), out, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
}

Outcome Fit(const std::string& data) {
  Outcome outcome;
  VipsImage* loaded = nullptr;
  if (Load(data, &loaded) != 0) return outcome;
  VipsImage* opaque = loaded;
  if (vips_image_hasalpha(loaded)) vips_flatten(loaded, &opaque, nullptr);
  VipsImage* decoded = vips_image_copy_memory(opaque);
  if (opaque != loaded) g_object_unref(opaque);
  g_object_unref(loaded);
  if (decoded == nullptr) return outcome;
  double scale = 0.9;
  for (int attempt = 0; attempt < 5; ++attempt, scale *= 0.8) {
    int width = std::max(100, static_cast<int>(decoded->Xsize * scale));
    int height = std::max(100, static_cast<int>(decoded->Ysize * scale));
    VipsImage* scaled = nullptr;
    vips_resize(decoded, &scaled, double(width) / decoded->Xsize, "vscale",
                double(height) / decoded->Ysize, "kernel", VIPS_KERNEL_CUBIC, nullptr);
    void* jpeg = nullptr;
    size_t length = 0;
    vips_jpegsave_buffer(scaled, &jpeg, &length, "Q", 85, "strip", TRUE, nullptr);
    g_object_unref(scaled);
    g_free(jpeg);
    if (length <= kCeiling) {
      outcome = {attempt, width, height, length};
      break;
    }
  }
  g_object_unref(decoded);
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || VIPS_INIT(argv[0]) != 0) {
    std::fprintf(stderr, "usage: thumbnail_baseline FILE [REPEATS]\n");
    return 2;
  }
  // Repeats must not be served from the operation cache.
  vips_cache_set_max(0);
  int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
  std::ifstream file(argv[1], std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  const std::string data = content.str();

  bench::PrivateMemory memory;
  memory.Start();
  double best = 1e9;
  Outcome outcome;
  for (int i = 0; i < repeats; ++i) {
    auto start = std::chrono::steady_clock::now();
    outcome = Fit(data);
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("attempt=%d size=%dx%d bytes=%zu seconds=%.3f peak_mb=%.1f growth_mb=%.1f\n",
              outcome.attempt, outcome.width, outcome.height, outcome.bytes, best, memory.PeakMb(),
              memory.GrowthMb());
  return outcome.attempt < 0 ? 1 : 0;
}
