#include "handle/normalize.h"

namespace handle {

std::string NormalizeURL(std::string_view raw_url) {
  if (raw_url.starts_with("https://")) {
    raw_url.remove_prefix(8);
  } else if (raw_url.starts_with("http://")) {
    raw_url.remove_prefix(7);
  }
  if (raw_url.starts_with("www.")) raw_url.remove_prefix(4);
  return std::string(raw_url);
}

}  // namespace handle
