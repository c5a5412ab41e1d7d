#include "images/vips_init.h"

#include <vips/vips.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "images/vips_image.h"

namespace images {
namespace {

// The pipelines here end in a JPEG coder that runs on one thread; past a few
// workers extra threads only add per-thread buffers.
constexpr int kMaxThreads = 4;

void DropMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

Status Start() {
  if (VIPS_INIT("feed-publisher") != 0) {
    return Fail("failed to start libvips: " + TakeVipsError());
  }
  vips_block_untrusted_set(TRUE);
  vips_cache_set_max(0);
  vips_concurrency_set(std::min(vips_concurrency_get(), kMaxThreads));
  g_log_set_handler("VIPS",
                    static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                                G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG),
                    DropMessage, nullptr);
  return Ok();
}

}  // namespace

Status StartVips() {
  static std::once_flag once;
  static Status status;
  std::call_once(once, [] { status = Start(); });
  return status;
}

}  // namespace images
