#pragma once
// Whether bytes are an image the PDS takes as an avatar. The PDS judges a
// blob by its content, not by the type it was sent with, and takes only PNG
// and JPEG.

#include <string_view>

namespace favicon {

// True when data begins with the PNG signature or a JPEG start-of-image
// marker.
bool IsPngOrJpeg(std::string_view data);

}  // namespace favicon
