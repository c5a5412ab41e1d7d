/*
 * Runs FindIcons end to end against a TestServer filled from a table of paths and answers. The
 * tests compare whole icon lists, order included, and two of them also compare the exact sequence
 * of requests, which shows what was asked for and what was skipped. Loops over cases start a new
 * server for each case, so no answer carries over.
 */
#include "favicon/icon_finder.h"

#include <gtest/gtest.h>

#include "favicon/test_server.h"

namespace favicon {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

net::HttpClient Client() {
  net::ClientOptions options;
  options.timeout = 5s;
  return net::HttpClient(options);
}

// Each declaration gets its size in another way: from the file name, from the sizes attribute,
// from the og:image meta tags, or, for the twitter image, not at all. {host} has to be replaced
// with the server's own host before the page is parsed, since the expected URL lies on the site.
const char kPage[] = R"(<html><head>
<link rel="icon" href="/favicon-32x32.png">
<link rel="apple-touch-icon" sizes="180x180" href="/touch.png">
<link rel="manifest" href="/manifest.json">
<meta property="og:image" content="/og.jpg">
<meta property="og:image:width" content="1200">
<meta property="og:image:height" content="630">
<meta name="twitter:image" content="//{host}/tw.png">
</head></html>)";

// The first icon has no sizes, so 192x192 must come from its name. The second repeats an icon of
// the page and must not be listed twice.
const char kManifest[] = R"({"icons": [
  {"src": "android-192x192.png", "type": "image/png"},
  {"src": "/touch.png", "sizes": "180x180"}
]})";

// Of the well-known paths only /favicon.ico answers with a body, so it is the only one that may be
// listed.
Site FullSite() {
  return {
      {"/", {200, "text/html; charset=utf-8", kPage}},
      {"/manifest.json", {200, "application/manifest+json", kManifest}},
      {"/favicon.ico", {200, "image/x-icon", IcoBytes("ico")}},
      {"/apple-touch-icon-precomposed.png", {200, "image/png", ""}},
  };
}

TEST(FindIconsTest, GathersEverySource) {
  TestServer site;
  Serve(site, FullSite());
  Result<std::vector<Icon>> icons = FindIcons(Client(), site.Url("/"), false);
  ASSERT_TRUE(icons) << icons.error().message;
  // Widths 1200, 192, 180 and 32 come first. The last two both have width 0, so the type decides:
  // PNG has rank 0 and image/x-icon rank 3.
  const std::vector<Icon> want = {
      {site.Url("/og.jpg"), "image/jpeg", 1200, 630},
      {site.Url("/android-192x192.png"), "image/png", 192, 192},
      {site.Url("/touch.png"), "image/png", 180, 180},
      {site.Url("/favicon-32x32.png"), "image/png", 32, 32},
      {site.Url("/tw.png"), "image/png", 0, 0},
      {site.Url("/favicon.ico"), "image/x-icon", 0, 0},
  };
  EXPECT_EQ(*icons, want);
  // The well-known paths are asked for; one is missing, one empty.
  EXPECT_EQ(site.Requests(), (Strings{"/", "/manifest.json", "/favicon.ico",
                                      "/apple-touch-icon.png",
                                      "/apple-touch-icon-precomposed.png"}));
}

TEST(FindIconsTest, DropsUnsizedWithoutAskingForThem) {
  TestServer site;
  Serve(site, FullSite());
  Result<std::vector<Icon>> icons = FindIcons(Client(), site.Url("/"), true);
  ASSERT_TRUE(icons) << icons.error().message;
  // /tw.png was declared by the page but has no size, so it is missing here along with
  // /favicon.ico.
  const std::vector<Icon> want = {
      {site.Url("/og.jpg"), "image/jpeg", 1200, 630},
      {site.Url("/android-192x192.png"), "image/png", 192, 192},
      {site.Url("/touch.png"), "image/png", 180, 180},
      {site.Url("/favicon-32x32.png"), "image/png", 32, 32},
  };
  EXPECT_EQ(*icons, want);
  EXPECT_EQ(site.Requests(), (Strings{"/", "/manifest.json"}));
}

// Page and manifest are both redirected, and each must be the base for its own links. From
// /news/front, icon-64x64.png becomes /news/icon-64x64.png; read against "/" it would lose the
// /news part. The manifest's i-96x96.png likewise lands under /static, not /app.
TEST(FindIconsTest, ReadsAgainstTheFinalURL) {
  TestServer site;
  Serve(site, {
                  {"/", {302, "", "", "/news/front"}},
                  {"/news/front", {200, "text/html",
                                   "<link rel=icon href=icon-64x64.png>"
                                   "<link rel=manifest href=../app/m.json>"}},
                  {"/app/m.json", {302, "", "", "/static/m.json"}},
                  {"/static/m.json", {200, "", R"({"icons": [{"src": "i-96x96.png"}]})"}},
              });
  Result<std::vector<Icon>> icons = FindIcons(Client(), site.Url("/"), true);
  ASSERT_TRUE(icons) << icons.error().message;
  const std::vector<Icon> want = {
      {site.Url("/static/i-96x96.png"), "image/png", 96, 96},
      {site.Url("/news/icon-64x64.png"), "image/png", 64, 64},
  };
  EXPECT_EQ(*icons, want);
}

// A manifest that cannot be used must cost nothing but its own icons. The 404 answer carries a
// valid manifest, so /b-64x64.png would show up if the body were read without checking the status.
TEST(FindIconsTest, BrokenManifestsAreSkipped) {
  const std::string page =
      "<link rel=icon href=/a-48x48.png><link rel=manifest href=/m.json>";
  const Answer manifests[] = {
      {200, "application/json", "<html>not json"},
      {200, "application/json", "[1, 2"},
      {200, "application/json", ""},
      {404, "application/json", R"({"icons": [{"src": "/b-64x64.png"}]})"},
      {500, "", ""},
  };
  for (const Answer& manifest : manifests) {
    TestServer site;
    Serve(site, {{"/", {200, "text/html", page}}, {"/m.json", manifest}});
    Result<std::vector<Icon>> icons = FindIcons(Client(), site.Url("/"), true);
    ASSERT_TRUE(icons) << icons.error().message;
    // Asserted before the first element is read, so a wrong count ends the test instead of
    // indexing an empty vector.
    ASSERT_EQ(icons->size(), 1u) << manifest.body;
    EXPECT_EQ((*icons)[0].url, site.Url("/a-48x48.png"));
  }
}

// The 403 and 300 pages hold a usable icon link, which must not be listed. 300 is the lowest
// status that counts as a failure.
TEST(FindIconsTest, PagesThatFail) {
  struct Case {
    Answer page;
    std::string error;  // "" for any error
  };
  const Case cases[] = {
      {{403, "text/html", "<link rel=icon href=/a-48x48.png>"}, "HTTP 403"},
      {{404, "text/html", ""}, "HTTP 404"},
      {{500, "text/html", ""}, "HTTP 500"},
      {{300, "text/html", "<link rel=icon href=/a-48x48.png>"}, "HTTP 300"},
      {{302, "text/html", "", "/"}, ""},  // redirects to itself
  };
  for (const Case& c : cases) {
    TestServer site;
    Serve(site, {{"/", c.page}});
    Result<std::vector<Icon>> icons = FindIcons(Client(), site.Url("/"), true);
    ASSERT_FALSE(icons) << c.page.status;
    if (!c.error.empty()) {
      EXPECT_EQ(icons.error().message, c.error);
    }
  }
  // Nothing is expected to listen on port 1, so here the request itself fails and there is no
  // status to report.
  EXPECT_FALSE(FindIcons(Client(), "http://127.0.0.1:1/", true));
}

// These pages are read successfully and yield an empty list, not an error; 204 passes because it
// is below 300. The link cut off in the middle has no size in its name, so it is left out whether
// or not the parser repairs it.
TEST(FindIconsTest, EmptyOrOddPagesListNothing) {
  const Answer pages[] = {
      {200, "text/html", ""},
      {200, "image/png", PngBytes("not a page")},
      {200, "text/html", "<html><head><link rel=icon href=\"/a.png"},
      {204, "", ""},
  };
  for (const Answer& page : pages) {
    TestServer site;
    Serve(site, {{"/", page}});
    Result<std::vector<Icon>> icons = FindIcons(Client(), site.Url("/"), true);
    ASSERT_TRUE(icons) << icons.error().message;
    EXPECT_TRUE(icons->empty()) << page.body;
  }
}

}  // namespace
}  // namespace favicon
