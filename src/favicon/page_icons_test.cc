/*
 * These tests run ScanPage on whole pages and check the icons and the manifest URL it reports.
 * They go from a well-formed page with each kind of declaration, through base elements and
 * character sets, to broken, very deep and concurrently scanned markup. The tests of broken and
 * deep markup also capture standard error, which must stay empty.
 */
#include "favicon/page_icons.h"

#include <gtest/gtest.h>

#include <string>

namespace favicon {
namespace {

using namespace std::string_literals;

// Relative addresses resolve against "/blog/", so "favicon.ico" lands there and "../touch.png"
// lands at the root.
const char kPage[] = "https://example.com/blog/post.html";

TEST(ScanPageTest, EveryKindOfDeclaration) {
  // The upper-case link checks that element names, attribute names and rel tokens ignore case.
  // Five links must leave no icon: the stylesheet, the mask-icon, the empty href, and the data:
  // and javascript: addresses.
  const std::string html = R"html(<!DOCTYPE html>
<html><head>
<link rel="stylesheet" href="/style.css">
<link rel="icon" href="/favicon-32x32.png">
<LINK REL="Shortcut Icon" HREF="favicon.ico" TYPE="image/x-icon">
<link rel="apple-touch-icon" sizes="180x180" href="../touch.png">
<link rel="apple-touch-icon-precomposed" href="//cdn.example.net/pre-152x152.png">
<link rel="icon" type="image/svg+xml" sizes="any" href="/logo.svg">
<link rel="icon" sizes="16x16 64x64" href="/multi.ico?v=3">
<link rel="mask-icon" href="/mask.svg">
<link rel="icon" href="">
<link rel="icon" href="data:image/png;base64,iVBORw0KGgo=">
<link rel="icon" href="javascript:void(0)">
<link rel="manifest" href="/site.webmanifest">
<link rel="manifest" href="/second.webmanifest">
<meta property="og:image" content="https://img.example.com/card.jpg">
<meta property="og:image:width" content="1200">
<meta property="og:image:height" content="630">
<meta property="og:image:secure_url" content="https://img.example.com/card-secure.jpg">
<meta property="og:image" content="/og2">
<meta property="og:image:type" content="image/png">
<meta property="og:image:width" content="400">
<meta name="twitter:image" content="/tw-200x100.png">
<meta name="twitter:image:src" content="https://img.example.com/tw2.webp">
<meta name="description" content="not an image">
</head><body><link rel="icon" href="/in-body.gif"></body></html>)html";
  const PageDeclarations got = ScanPage(html, kPage, "");
  // The link in the body comes before the OpenGraph images, though it stands last in the page,
  // because links are listed first. card-secure.jpg takes 1200x630 from the properties of the
  // og:image before it.
  const std::vector<Icon> want = {
      {"https://example.com/favicon-32x32.png", "image/png", 32, 32},
      {"https://example.com/blog/favicon.ico", "image/x-icon", 0, 0},
      {"https://example.com/touch.png", "image/png", 180, 180},
      {"https://cdn.example.net/pre-152x152.png", "image/png", 152, 152},
      {"https://example.com/logo.svg", "image/svg+xml", 0, 0},
      {"https://example.com/multi.ico?v=3", "image/x-icon", 64, 64},
      {"https://example.com/in-body.gif", "image/gif", 0, 0},
      {"https://img.example.com/card.jpg", "image/jpeg", 1200, 630},
      {"https://img.example.com/card-secure.jpg", "image/jpeg", 1200, 630},
      // A width without a height is no size.
      {"https://example.com/og2", "image/png", 0, 0},
      {"https://example.com/tw-200x100.png", "image/png", 200, 100},
      {"https://img.example.com/tw2.webp", "image/webp", 0, 0},
  };
  EXPECT_EQ(got.icons, want);
  // The page names two manifests, and the first wins.
  EXPECT_EQ(got.manifest_url, "https://example.com/site.webmanifest");
}

// The second base is ignored, and the first applies to the icon and the manifest alike. Without it
// "icon.png" would resolve under "/blog/".
TEST(ScanPageTest, BaseElementSetsTheBase) {
  const std::string html = R"(<html><head><base href="/static/">
<base href="/ignored/"><link rel=icon href=icon.png>
<link rel=manifest href=m.json></head></html>)";
  const PageDeclarations got = ScanPage(html, kPage, "");
  ASSERT_EQ(got.icons.size(), 1u);
  EXPECT_EQ(got.icons[0].url, "https://example.com/static/icon.png");
  EXPECT_EQ(got.manifest_url, "https://example.com/static/m.json");
}

TEST(ScanPageTest, EntitiesAndCharset) {
  // Byte 0xe9 is "é" in ISO-8859-1. Decoded with that charset it becomes UTF-8 C3 A9, which the
  // URL carries as "%C3%A9". The "&amp;" must reach the URL as a plain "&".
  const std::string html =
      "<html><head><link rel=icon href=\"/a.png?x=1&amp;y=2\">"
      "<link rel=icon href=\"/caf\xe9.png\"></head></html>";
  const PageDeclarations got = ScanPage(html, kPage, "ISO-8859-1");
  ASSERT_EQ(got.icons.size(), 2u);
  EXPECT_EQ(got.icons[0].url, "https://example.com/a.png?x=1&y=2");
  EXPECT_EQ(got.icons[1].url, "https://example.com/caf%C3%A9.png");
}

// Broken markup is repaired the way browsers repair it; nothing reaches
// standard error.
TEST(ScanPageTest, MalformedMarkup) {
  // The name labels a row in failure output, and urls holds the expected icon addresses in order.
  struct Case {
    std::string name;
    std::string html;
    std::vector<std::string> urls;
  };
  // The "nul bytes" row needs the s suffix: a string built from a plain literal would end at the
  // first NUL and lose the second link. In "cut in a tag" the last href is closed but its tag is
  // not, and the link still counts.
  const Case cases[] = {
      {"empty", "", {}},
      {"blank", "   \n", {}},
      {"not html", "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", {}},
      {"unclosed head", "<html><head><link rel=icon href=/a.png><title>x", {"https://example.com/a.png"}},
      {"unquoted and stray", "<<link rel=icon href=/b.png>></p></div><link", {"https://example.com/b.png"}},
      {"cut in a tag", "<link rel=icon href=/c.png><link rel=icon href=\"/d.png",
       {"https://example.com/c.png", "https://example.com/d.png"}},
      {"nul bytes", "<link rel=icon href=/e.png>\0\0<link rel=icon href=/f.png>"s,
       {"https://example.com/e.png", "https://example.com/f.png"}},
      {"external entities", "<!DOCTYPE html SYSTEM \"file:///etc/passwd\"><link rel=icon href=/g.png>",
       {"https://example.com/g.png"}},
  };
  for (const Case& c : cases) {
    // libxml2 prints parse errors to standard error by default. Capture begins before the scan,
    // and each capture must be ended by GetCapturedStderr before the next row starts another.
    testing::internal::CaptureStderr();
    const PageDeclarations got = ScanPage(c.html, kPage, "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    std::vector<std::string> urls;
    for (const Icon& icon : got.icons) urls.push_back(icon.url);
    EXPECT_EQ(urls, c.urls) << c.name;
    // No row declares a manifest, so a URL here would be made up from damaged markup.
    EXPECT_EQ(got.manifest_url, "") << c.name;
  }
}

// libxml2 stops at a depth it will not go past; what came before stands.
TEST(ScanPageTest, DeepNesting) {
  std::string html = "<html><head><link rel=icon href=/head.png></head><body>";
  // This opens 400000 nested elements and closes none.
  for (int i = 0; i < 200000; ++i) html += "<div><span>";
  html += "<link rel=icon href=/deep.png>";
  testing::internal::CaptureStderr();
  const PageDeclarations got = ScanPage(html, kPage, "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Only the link ahead of the nesting is required. Whether deep.png is also found is left open.
  ASSERT_FALSE(got.icons.empty());
  EXPECT_EQ(got.icons[0].url, "https://example.com/head.png");
}

// The scan must go on as it would with no charset given.
TEST(ScanPageTest, UnknownCharsetIsIgnored) {
  const PageDeclarations got = ScanPage("<link rel=icon href=/a.png>", kPage, "no-such-charset");
  ASSERT_EQ(got.icons.size(), 1u);
  EXPECT_EQ(got.icons[0].url, "https://example.com/a.png");
}

// The first scans of a process (ctest runs each test alone) race to set
// libxml2 up.
TEST(ScanPageTest, ScansInParallel) {
  // The broken end tag gives the parser something to repair in each thread.
  const std::string html = "<html><head><link rel=icon sizes=32x32 href=/a.png></tit<le>";
  // The vector has its full size before the threads start. Growing it later would move the
  // elements they hold references to.
  std::vector<PageDeclarations> results(8);
  std::vector<std::thread> threads;
  for (PageDeclarations& result : results) {
    // Each thread writes its own element and only reads the shared html, so no lock is needed.
    threads.emplace_back([&html, &result] { result = ScanPage(html, kPage, ""); });
  }
  // Joining comes before reading, since it makes sure that each result is fully written.
  for (std::thread& t : threads) t.join();
  for (const PageDeclarations& result : results) {
    ASSERT_EQ(result.icons.size(), 1u);
    EXPECT_EQ(result.icons[0], (Icon{"https://example.com/a.png", "image/png", 32, 32}));
  }
}

}  // namespace
}  // namespace favicon
