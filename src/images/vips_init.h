#pragma once
// libvips start-up for the whole process.

#include "common/error.h"

namespace images {

// Starts libvips on the first call and returns that call's outcome on every
// later one; safe to call from any thread, and cheap after the first time.
// Besides starting the library it:
//  - blocks the operations libvips marks untrusted (the ImageMagick, PDF and
//    similar loaders), so no byte sequence can reach them;
//  - turns off the operation cache: every image is seen once, so cached
//    results would only pin memory (and the caller's buffers);
//  - caps worker threads at 4 per pipeline;
//  - drops libvips' warnings, which would otherwise go to standard error.
Status StartVips();

}  // namespace images
