/*
 * These tests feed ManifestIcons one manifest mixing good and bad entries, then texts that must
 * list nothing. Both use the same manifest URL, whose directory "/app/" is the base for relative
 * sources.
 */
#include "favicon/manifest_icons.h"

#include <gtest/gtest.h>

namespace favicon {
namespace {

const char kManifest[] = "https://static.example.com/app/site.webmanifest";

TEST(ManifestIconsTest, ListsIcons) {
  // The android entry has no "sizes", so 512x512 comes from its URL. "16x16 48x48" yields the
  // larger, while "any" and "0x0" yield no size. Entries without a usable "src" text vanish, and
  // "typed.png" survives with its wrongly typed members ignored.
  const std::string json = R"({
    "name": "Example",
    "icons": [
      {"src": "icon-192.png", "sizes": "192x192", "type": "image/png"},
      {"src": "/icons/android-512x512.png"},
      {"src": "../logo.svg", "sizes": "any", "type": "image/svg+xml"},
      {"src": "multi.ico", "sizes": "16x16 48x48", "purpose": "any maskable"},
      {"src": "odd.png", "sizes": "0x0"},
      {"src": "//cdn.example.net/big.webp", "sizes": "99999999x1"},
      {"src": "data:image/png;base64,AAAA", "sizes": "64x64"},
      {"src": ""},
      {"sizes": "64x64"},
      {"src": 42},
      {"src": "typed.png", "sizes": 64, "type": ["image/png"]},
      "icon.png",
      null
    ]
  })";
  const std::vector<Icon> want = {
      {"https://static.example.com/app/icon-192.png", "image/png", 192, 192},
      {"https://static.example.com/icons/android-512x512.png", "image/png", 512, 512},
      {"https://static.example.com/logo.svg", "image/svg+xml", 0, 0},
      {"https://static.example.com/app/multi.ico", "image/x-icon", 48, 48},
      {"https://static.example.com/app/odd.png", "image/png", 0, 0},
      {"https://cdn.example.net/big.webp", "image/webp", 99999999, 1},
      {"https://static.example.com/app/typed.png", "image/png", 0, 0},
  };
  EXPECT_EQ(ManifestIcons(json, kManifest), want);
}

TEST(ManifestIconsTest, NotAManifest) {
  // The rows include valid JSON of the wrong shape, bytes that are not UTF-8, and 100000 open
  // brackets to try deep nesting.
  const std::string cases[] = {
      "",
      "<html>not json</html>",
      "{\"icons\": [{\"src\": \"a.png\"}",
      "[{\"src\": \"a.png\"}]",
      "{\"icons\": {\"src\": \"a.png\"}}",
      "{\"icons\": \"a.png\"}",
      "\"a.png\"",
      "{\"icons\": [{\"src\": \"\xff\xfe.png\"}]}",
      std::string(100000, '['),
  };
  for (const std::string& json : cases) {
    EXPECT_TRUE(ManifestIcons(json, kManifest).empty()) << json.substr(0, 40);
  }
}

}  // namespace
}  // namespace favicon
