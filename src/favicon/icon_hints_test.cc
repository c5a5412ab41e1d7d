/*
 * Checks the size and type hints on plain strings, with no server or page involved. Three of the
 * tests are tables that run each row through one function and print the input on a mismatch, so a
 * new case needs just a new row. NormalizeMime is checked with direct calls.
 */
#include "favicon/icon_hints.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace favicon {
namespace {

// Shared by the ParseSizes and SizeFromURL tables; nullopt in want means that no size may be
// found.
struct SizeCase {
  std::string in;
  std::optional<IconSize> want;
};

// The rows pin both ends of the range: 2147483647 is accepted, while 2147483648 and 0 are refused.
// The twenty-digit number would not fit 64 bits either, so it shows that parsing stops early.
// Signs and decimal points fail because they are not digits.
TEST(ParseSizesTest, Declarations) {
  const SizeCase cases[] = {
      {"16x16", IconSize{16, 16}},
      {"16X16", IconSize{16, 16}},
      {" 48x48\t", IconSize{48, 48}},
      {"16x16 32x32 24x24", IconSize{32, 32}},
      {"32x16 32x64", IconSize{32, 64}},
      {"any 64x64", IconSize{64, 64}},
      {"99999999x1", IconSize{99999999, 1}},
      {"2147483647x2147483647", IconSize{2147483647, 2147483647}},
      {"any", std::nullopt},
      {"0x0", std::nullopt},
      {"0x16", std::nullopt},
      {"2147483648x1", std::nullopt},
      {"99999999999999999999x1", std::nullopt},
      {"-16x16", std::nullopt},
      {"+16x16", std::nullopt},
      {"16x", std::nullopt},
      {"x16", std::nullopt},
      {"16", std::nullopt},
      {"16x16x16", std::nullopt},
      {"1.5x2", std::nullopt},
      {"", std::nullopt},
  };
  for (const SizeCase& c : cases) {
    EXPECT_EQ(ParseSizes(c.in), c.want) << c.in;
  }
}

// In the row with two sizes the last one wins although 96x96 is larger, unlike in ParseSizes. "/x"
// ends in its x, so there is no digit after it to look at.
TEST(SizeFromURLTest, PathOnly) {
  const SizeCase cases[] = {
      {"https://example.com/icon-192x192.png", IconSize{192, 192}},
      {"https://example.com/favicon-32X32.png", IconSize{32, 32}},
      {"https://example.com/96x96/icon-48x48.png", IconSize{48, 48}},
      {"/apple-touch-icon-180x180.png", IconSize{180, 180}},
      {"https://example.com/icon.png", std::nullopt},
      {"https://example.com/icon-0x0.png", std::nullopt},
      {"https://example.com/icon.png?s=64x64", std::nullopt},
      {"https://example.com/icon.png#64x64", std::nullopt},
      {"https://64x64.example.com/icon.png", std::nullopt},
      {"https://example.com", std::nullopt},
      {"https://example.com/x", std::nullopt},
  };
  for (const SizeCase& c : cases) {
    EXPECT_EQ(SizeFromURL(c.in), c.want) << c.in;
  }
}

// The rows giving "" include names that look like an extension in the wrong place: in the host, in
// a segment that is not the last, or in the query.
TEST(MimeFromURLTest, Extensions) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://example.com/a.png", "image/png"},
      {"https://example.com/a.PNG", "image/png"},
      {"https://example.com/a.jpg", "image/jpeg"},
      {"https://example.com/a.jpeg", "image/jpeg"},
      {"https://example.com/a.gif", "image/gif"},
      {"https://example.com/favicon.ico?v=2", "image/x-icon"},
      {"https://example.com/a.svg", "image/svg+xml"},
      {"https://example.com/a.webp", "image/webp"},
      {"https://example.com/a.bmp", "image/bmp"},
      {"https://example.com/a.tiff", ""},
      {"https://example.com/a.png/view", ""},
      {"https://example.com/icon", ""},
      {"https://example.png", ""},
      {"https://example.com/x?f=a.png", ""},
  };
  for (const auto& [url, want] : cases) {
    EXPECT_EQ(MimeFromURL(url), want) << url;
  }
}

// In the first call the parameter is cut before trimming and lower-casing. Blanks alone give "",
// the value on which MakeIcon turns to the URL's extension.
TEST(NormalizeMimeTest, CutsParametersAndCase) {
  EXPECT_EQ(NormalizeMime(" Image/PNG; charset=binary "), "image/png");
  EXPECT_EQ(NormalizeMime("image/svg+xml"), "image/svg+xml");
  EXPECT_EQ(NormalizeMime("  "), "");
}

}  // namespace
}  // namespace favicon
