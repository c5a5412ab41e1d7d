/*
 * Recognises PNG and JPEG data by its leading bytes; data shorter than a signature fails it.
 */
#include "favicon/image_magic.h"

namespace favicon {

bool IsPngOrJpeg(std::string_view data) {
  static constexpr std::string_view kPng("\x89PNG\r\n\x1a\n", 8);
  static constexpr std::string_view kJpeg("\xff\xd8\xff", 3);
  return data.starts_with(kPng) || data.starts_with(kJpeg);
}

}  // namespace favicon
