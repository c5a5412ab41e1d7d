#pragma once
// Owning handles for libvips objects, and its error text.

#include <vips/vips.h>

#include <memory>
#include <string>

namespace images {

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};

using VipsImagePtr = std::unique_ptr<VipsImage, GObjectUnref>;
using VipsTargetCustomPtr = std::unique_ptr<VipsTargetCustom, GObjectUnref>;

// libvips' pending error text without its trailing line feed; clears it.
inline std::string TakeVipsError() {
  std::string text = vips_error_buffer();
  vips_error_clear();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace images
