/*
 * Runs the icon fetcher against local HTTP servers, one acting as the site and one as the favicon
 * service. Both record the requests they get, so the tests can check which icons were asked for
 * and in what order, as well as the outcome. The address helpers and the single GET are tested
 * alone first; a table of pages then covers the choice of icon, and the fixture tests cover
 * errors, time-outs and oversized bodies. Image bodies carry a label such as "service" or "96", so
 * the returned bytes tell where they came from.
 */
#include "favicon/favicon_fetch.h"

#include <gtest/gtest.h>

#include "favicon/test_server.h"

namespace favicon {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

TEST(SiteAddressTest, SchemeOnlyWhenMissing) {
  const std::pair<std::string, std::string> cases[] = {
      {"example.com", "https://example.com"},
      {"example.com:8443/blog", "https://example.com:8443/blog"},
      {"http://example.com", "http://example.com"},
      {"https://example.com/", "https://example.com/"},
      {"HTTP://Example.com", "HTTP://Example.com"},
      // Host names that merely begin with "http" are host names.
      {"httpbin.org", "https://httpbin.org"},
      {"https-only.example", "https://https-only.example"},
      {"", "https://"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(SiteAddress(in), want) << in;
  }
}

// Encoding keeps the host inside its own parameter. In "a&sz=1#x" the & becomes %26, the = %3D and
// the # %23, so the URL still has a single sz and no fragment.
TEST(FaviconServiceURLTest, DomainIsEncoded) {
  const std::pair<std::string, std::string> cases[] = {
      {"example.com", "https://www.google.com/s2/favicons?domain=example.com&sz=128"},
      {"example.com:8443", "https://www.google.com/s2/favicons?domain=example.com%3A8443&sz=128"},
      {"[::1]:80", "https://www.google.com/s2/favicons?domain=%5B%3A%3A1%5D%3A80&sz=128"},
      {"a&sz=1#x", "https://www.google.com/s2/favicons?domain=a%26sz%3D1%23x&sz=128"},
      {"", "https://www.google.com/s2/favicons?domain=&sz=128"},
  };
  for (const auto& [host, want] : cases) {
    EXPECT_EQ(FaviconServiceURL(kGoogleFaviconService, host), want) << host;
  }
}

TEST(FetchIconBytesTest, TypesStatusesAndBodies) {
  TestServer site;
  // The fields of an answer are status, type, body and redirect target. An empty type leaves the
  // client without a Content-Type, which brings the fallback by URL into play.
  Serve(site, {
                  {"/typed.ico", {200, "image/webp; q=1", "W"}},
                  {"/a.ico", {200, "", "I"}},
                  {"/a.ICO", {200, "", "I"}},
                  {"/a.svg", {200, "", "<svg/>"}},
                  {"/a.png", {200, "", "P"}},
                  {"/empty.ico", {200, "", ""}},
                  {"/moved.ico", {301, "", "", "/a.png"}},
                  {"/gone.png", {410, "image/png", "P"}},
                  {"/broken.png", {500, "", ""}},
              });
  struct Case {
    std::string path;
    std::string mime_type;  // "" with error set
    std::string bytes;
    std::string error;
  };
  // The fallback knows one ending, ".ico" in lower case. So "/a.ICO" and "/a.svg" become
  // image/png, and so does "/a.ico?v=1", because that URL ends in "v=1". A Content-Type that is
  // present is kept whole, parameters included. "/missing.png" is not in the table above and gets
  // the server's 404.
  const Case cases[] = {
      {"/typed.ico", "image/webp; q=1", "W", ""},
      {"/a.ico", "image/x-icon", "I", ""},
      {"/a.ICO", "image/png", "I", ""},
      {"/a.svg", "image/png", "<svg/>", ""},
      {"/a.png", "image/png", "P", ""},
      {"/a.ico?v=1", "image/png", "I", ""},
      {"/empty.ico", "image/x-icon", "", ""},
      // The type follows the URL asked for, not the one redirected to.
      {"/moved.ico", "image/x-icon", "P", ""},
      {"/gone.png", "", "", "HTTP 410"},
      {"/broken.png", "", "", "HTTP 500"},
      {"/missing.png", "", "", "HTTP 404"},
  };
  // A client with default options follows redirects, so "/moved.ico" ends with the 200 and the
  // body of "/a.png".
  const net::HttpClient client;
  for (const Case& c : cases) {
    Result<IconBytes> icon = fetchIconBytes(client, site.Url(c.path));
    if (!c.error.empty()) {
      // error() may be read only when there is no value, so this has to stop the test rather than
      // merely note the failure.
      ASSERT_FALSE(icon) << c.path;
      EXPECT_EQ(icon.error().message, c.error) << c.path;
      continue;
    }
    ASSERT_TRUE(icon) << c.path << ": " << icon.error().message;
    EXPECT_EQ(icon->mime_type, c.mime_type) << c.path;
    EXPECT_EQ(icon->bytes, c.bytes) << c.path;
  }
  // Nothing is expected to listen on port 1 of the loopback address, so the connection fails
  // before there is any status. The error is then the client's own text, naming the URL, and not
  // an "HTTP ..." message.
  Result<IconBytes> refused = fetchIconBytes(client, "http://127.0.0.1:1/a.png");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Get \"http://127.0.0.1:1/a.png\": Couldn't connect to server");
}

// A site and a stand-in for the favicon service, which answers "service".
class FetchFaviconTest : public testing::Test {
 protected:
  // Points the fetcher at the local service, so no test built on it asks the real one. The
  // time-out holds for each request, so a whole call can take several times as long. The body
  // limit stays at its default of 10 MiB, which the test of oversized bodies relies on.
  FaviconFetcher Fetcher(std::chrono::milliseconds timeout = 5s) {
    FaviconOptions options;
    options.favicon_service = "http://" + service_.HostPort();
    options.timeout = timeout;
    return FaviconFetcher(options);
  }
  // The path is matched without its query, so the one answer serves whatever domain is asked for.
  void ServeService(Answer answer) { Serve(service_, {{"/s2/favicons", std::move(answer)}}); }
  std::string ServiceRequest() const {
    return "/s2/favicons?domain=127.0.0.1%3A" + std::to_string(site_.port()) + "&sz=128";
  }
  // What the site was asked for besides its page. At most one leading "/" is dropped; a page read
  // from another path stays in the list.
  Strings IconRequests() {
    Strings requests = site_.Requests();
    if (!requests.empty() && requests.front() == "/") requests.erase(requests.begin());
    return requests;
  }

  // GoogleTest builds a new fixture for each test, so both servers start with an empty request
  // log.
  TestServer site_;
  TestServer service_;
};

// One page and what should come of it. icon_requests lists everything the site is asked for after
// the first "/", in order, so it also holds manifests and the targets of redirects.
struct Scenario {
  std::string name;
  Site site;
  Strings icon_requests;  // after the first page request
  bool service_asked;
  std::string bytes;      // the outcome, when error is ""
  std::string mime_type;
  std::string error;
};

// The label sets these bytes apart from those of the site's icons, so a test can tell that the
// service supplied the icon.
const Answer kService = {200, "image/png", PngBytes("service")};

std::string Links(std::initializer_list<std::string> links) {
  std::string page = "<html><head>";
  for (const std::string& l : links) page += l;
  return page + "</head><body></body></html>";
}

// Checks the choice of icon from end to end: which paths are asked for, in which order, whether
// the service is needed, and what is returned. Paths that a site does not list answer 404, so
// several scenarios declare icons without serving them; each candidate then fails, and the log
// shows the full order in which they were tried.
TEST(FetchFaviconBytesTest, Scenarios) {
  // In the second scenario the 16-pixel icon drops out, the PNGs of 512 and 192 are reversed, and
  // the ICO follows. With small icons alone nothing is reversed: 24 comes before 16, and of the
  // two 16s the PNG before the ICO. The page that redirects to itself is asked for eleven times,
  // the first request plus ten redirects. The manifest scenario sorts its PNGs by width as 192,
  // 400 and 1200, after reading the manifest itself. Of the odd sizes, just 99999999x1 yields a
  // candidate.
  const Scenario scenarios[] = {
      {"a 180 png beats a 16 ico",
       {{"/", {200, "text/html",
               Links({R"(<link rel="icon" sizes="16x16" href="/favicon.ico">)",
                      R"(<link rel="apple-touch-icon" sizes="180x180" href="/touch.png">)"})}},
        {"/favicon.ico", {200, "image/x-icon", IcoBytes("16")}},
        {"/touch.png", {200, "image/png", PngBytes("180")}}},
       {"/touch.png"}, false, PngBytes("180"), "image/png", ""},
      {"png from 32 up, smallest first, then the rest; nothing under 32",
       {{"/", {200, "text/html",
               Links({R"(<link rel="icon" sizes="512x512" href="/i512.png">)",
                      R"(<link rel="icon" sizes="192x192" href="/i192.png">)",
                      R"(<link rel="icon" sizes="32x32" href="/i32.ico">)",
                      R"(<link rel="icon" sizes="16x16" href="/i16.png">)"})}}},
       {"/i192.png", "/i512.png", "/i32.ico"}, true, PngBytes("service"), "image/png", ""},
      {"only small icons: all, in the finder's order",
       {{"/", {200, "text/html",
               Links({R"(<link rel="icon" sizes="16x16" href="/a.ico">)",
                      R"(<link rel="icon" sizes="24x24" href="/b.png">)",
                      R"(<link rel="icon" sizes="16x16" href="/c.png">)"})}}},
       {"/b.png", "/c.png", "/a.ico"}, true, PngBytes("service"), "image/png", ""},
      {"jpeg is as good as png",
       {{"/", {200, "text/html",
               Links({R"(<link rel="icon" sizes="64x64" href="/logo.jpg">)"})}},
        {"/logo.jpg", {200, "image/jpeg", JpegBytes("64")}}},
       {"/logo.jpg"}, false, JpegBytes("64"), "image/jpeg", ""},
      {"a page answered 403 goes to the service",
       {{"/", {403, "text/html", Links({R"(<link rel="icon" sizes="64x64" href="/a.png">)"})}}},
       {}, true, PngBytes("service"), "image/png", ""},
      {"a page that redirects to itself, as often as the client follows",
       {{"/", {302, "", "", "/"}}}, Strings(10, "/"), true, PngBytes("service"), "image/png", ""},
      {"no sized icon: the well-known paths are not even tried",
       {{"/", {200, "text/html", Links({R"(<link rel="icon" href="/favicon.ico">)"})}},
        {"/favicon.ico", {200, "image/x-icon", PngBytes("ico")}}},
       {}, true, PngBytes("service"), "image/png", ""},
      {"an empty candidate is passed over",
       {{"/", {200, "text/html",
               Links({R"(<link rel="icon" sizes="48x48" href="/empty.png">)",
                      R"(<link rel="icon" sizes="96x96" href="/full.png">)"})}},
        {"/empty.png", {200, "image/png", ""}},
        {"/full.png", {200, "image/png", PngBytes("96")}}},
       {"/empty.png", "/full.png"}, false, PngBytes("96"), "image/png", ""},
      {"content that is neither png nor jpeg fails, whatever its type",
       {{"/", {200, "text/html",
               Links({R"(<link rel="icon" sizes="48x48" href="/ico-inside.png">)",
                      R"(<link rel="icon" sizes="64x64" type="image/svg+xml" href="/logo.svg">)",
                      R"(<link rel="icon" sizes="32x32" href="/real.ico">)",
                      R"(<link rel="icon" sizes="96x96" href="/real.png">)"})}},
        {"/ico-inside.png", {200, "image/png", IcoBytes("48")}},
        {"/logo.svg", {200, "image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg'/>"}},
        {"/real.ico", {200, "image/x-icon", IcoBytes("32")}},
        {"/real.png", {200, "image/png", PngBytes("96")}}},
       {"/ico-inside.png", "/real.png"}, false, PngBytes("96"), "image/png", ""},
      {"no png or jpeg content at all: the service's png",
       {{"/", {200, "text/html",
               Links({R"(<link rel="icon" sizes="64x64" type="image/svg+xml" href="/logo.svg">)",
                      R"(<link rel="icon" sizes="48x48" href="/fake.png">)"})}},
        {"/logo.svg", {200, "image/svg+xml", "<svg/>"}},
        {"/fake.png", {200, "image/png", "GIF89a"}}},
       {"/fake.png", "/logo.svg"}, true, PngBytes("service"), "image/png", ""},
      {"manifest, OpenGraph and Twitter icons are candidates",
       {{"/", {200, "text/html",
               Links({R"(<link rel="manifest" href="/m.json">)",
                      R"(<meta property="og:image" content="/og.png">)",
                      R"(<meta property="og:image:width" content="1200">)",
                      R"(<meta property="og:image:height" content="630">)",
                      R"(<meta name="twitter:image" content="/tw-400x400.png">)"})}},
        {"/m.json", {200, "application/json", R"({"icons": [{"src": "/app-192x192.png"}]})"}},
        {"/og.png", {200, "image/png", PngBytes("og")}}},
       {"/m.json", "/app-192x192.png", "/tw-400x400.png", "/og.png"}, false, PngBytes("og"), "image/png", ""},
      {"relative, protocol-relative and other schemes",
       {{"/", {302, "", "", "/blog/post/"}},
        {"/blog/post/", {200, "text/html",
                         Links({R"(<link rel="icon" sizes="64x64" href="data:image/png;base64,iVBORw0KGgo=">)",
                                R"(<link rel="icon" sizes="64x64" href="ftp://{host}/f.png">)",
                                R"html(<link rel="icon" sizes="64x64" href="javascript:alert(1)">)html",
                                R"(<link rel="icon" sizes="48x48" href="../img/a.png">)",
                                R"(<link rel="icon" sizes="96x96" href="//{host}/b.png?v=1">)",
                                R"(<link rel="icon" sizes="128x128" href="?icon=1">)"})}}},
       {"/blog/post/", "/blog/img/a.png", "/b.png?v=1", "/blog/post/?icon=1"}, true,
       PngBytes("service"), "image/png", ""},
      {"odd sizes",
       {{"/", {200, "text/html",
               Links({R"(<link rel="icon" sizes="any" href="/any.png">)",
                      R"(<link rel="icon" sizes="0x0" href="/zero.png">)",
                      R"(<link rel="icon" sizes="99999999x1" href="/huge.png">)",
                      R"(<link rel="icon" sizes="99999999999x1" href="/overflow.png">)",
                      R"(<link rel="icon" sizes="-5x5" href="/negative.png">)"})}}},
       {"/huge.png"}, true, PngBytes("service"), "image/png", ""},
      {"malformed markup and a manifest that is not JSON",
       {{"/", {200, "text/html",
               "<html><head><link rel=manifest href=/m.json></tit<le><<link rel=icon "
               "sizes=64x64 href=/a.png><meta property=og:image content=\"/b.png"}},
        {"/m.json", {200, "application/json", "{\"icons\": [{\"src\": "}},
        {"/a.png", {200, "image/png", PngBytes("a")}}},
       {"/m.json", "/a.png"}, false, PngBytes("a"), "image/png", ""},
  };
  for (const Scenario& s : scenarios) {
    // Adds the scenario's name to any failure reported in this round of the loop.
    SCOPED_TRACE(s.name);
    // New servers for each scenario, so that the logs compared below hold its requests alone.
    TestServer site;
    TestServer service;
    Serve(site, s.site);
    Serve(service, {{"/s2/favicons", kService}});
    FaviconOptions options;
    options.favicon_service = "http://" + service.HostPort();
    options.timeout = 5s;
    Result<IconBytes> icon = FaviconFetcher(options).FetchFaviconBytes(site.Url("/"));

    Strings icon_requests = site.Requests();
    // front() and erase() below need at least one entry; on an empty list they would be undefined.
    ASSERT_FALSE(icon_requests.empty());
    EXPECT_EQ(icon_requests.front(), "/");
    icon_requests.erase(icon_requests.begin());
    EXPECT_EQ(icon_requests, s.icon_requests);
    // When a site icon serves, the list must be empty: the service is not asked in advance.
    // Otherwise it holds exactly one request, so a repeated one would fail the test too.
    const Strings want_service =
        s.service_asked ? Strings{"/s2/favicons?domain=127.0.0.1%3A" + std::to_string(site.port()) +
                                  "&sz=128"}
                        : Strings{};
    EXPECT_EQ(service.Requests(), want_service);
    // The message is built only when the check fails, which matters because error() must not be
    // read from a result that holds an icon. A failure here also ends the test, leaving the later
    // scenarios unrun.
    ASSERT_TRUE(icon) << icon.error().message;
    EXPECT_EQ(icon->bytes, s.bytes);
    EXPECT_EQ(icon->mime_type, s.mime_type);
  }
}

// The page answers 403, so no icon of the site is considered and each case rests on the service
// alone.
TEST_F(FetchFaviconTest, ServiceOutcomeIsReturnedAsItIs) {
  Serve(site_, {{"/", {403, "text/html", ""}}});
  struct Case {
    Answer service;
    std::string error;
    std::string bytes;
    std::string mime_type;
  };
  // A 200 with no body is still a success with zero bytes. Without a type it becomes image/png, as
  // the service's URL ends in "&sz=128" and not in ".ico". The ICO is returned although a site's
  // own icon with such content would be passed over: the content check covers the site's
  // candidates, not the service.
  const Case cases[] = {
      {{404, "text/html", "not found"}, "HTTP 404", "", ""},
      {{200, "image/png", ""}, "", "", "image/png"},
      {{200, "", ""}, "", "", "image/png"},
      {{200, "image/x-icon", IcoBytes("kept")}, "", IcoBytes("kept"), "image/x-icon"},
  };
  for (const Case& c : cases) {
    // Each case gives a different answer for the same path, hence a server of its own.
    TestServer service;
    Serve(service, {{"/s2/favicons", c.service}});
    FaviconOptions options;
    options.favicon_service = "http://" + service.HostPort();
    Result<IconBytes> icon = FaviconFetcher(options).FetchFaviconBytes(site_.Url("/"));
    if (!c.error.empty()) {
      ASSERT_FALSE(icon);
      EXPECT_EQ(icon.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(icon) << icon.error().message;
    EXPECT_EQ(icon->bytes, c.bytes);
    EXPECT_EQ(icon->mime_type, c.mime_type);
  }
}

TEST_F(FetchFaviconTest, UnparsableSiteURL) {
  ServeService(kService);
  Result<IconBytes> icon = Fetcher().FetchFaviconBytes("exa mple.com");
  ASSERT_FALSE(icon);
  EXPECT_EQ(icon.error().message, "parse \"https://exa mple.com\": invalid character \" \" in host name");
  // The service was ready to answer, so an empty log shows that parsing failed before any request
  // was made.
  EXPECT_TRUE(service_.Requests().empty());
}

// Without a scheme the site is asked over TLS, which the plain test server
// cannot read as a request; the service is then asked for host and port.
TEST_F(FetchFaviconTest, BareHostIsFetchedOverHttps) {
  // The site has a good icon over plain HTTP. Getting the service's bytes instead shows that the
  // fetcher did not fall back from https to http.
  Serve(site_, {{"/", {200, "text/html", "<link rel=icon sizes=64x64 href=/a.png>"}},
                {"/a.png", {200, "image/png", PngBytes("site")}}});
  ServeService(kService);
  Result<IconBytes> icon = Fetcher().FetchFaviconBytes(site_.HostPort());
  ASSERT_TRUE(icon) << icon.error().message;
  EXPECT_EQ(icon->bytes, PngBytes("service"));
  // The handshake never becomes an HTTP request, so nothing is logged even though a connection was
  // tried.
  EXPECT_TRUE(site_.Requests().empty());
  EXPECT_EQ(service_.Requests(), Strings{ServiceRequest()});
}

TEST_F(FetchFaviconTest, SlowAnswersAreCutOff) {
  // A slow page: straight to the service.
  site_.server().Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
    // Far longer than the 300ms the fetcher allows, so it is the client's time-out that ends the
    // request.
    site_.Stall(30s);
    res.set_content(Links({"<link rel=icon sizes=64x64 href=/a.png>"}), "text/html");
  });
  // A page whose first candidate is slow: the second one serves.
  site_.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    // Of two PNGs the smaller is tried first, so the 48-pixel one that stalls comes before the
    // 64-pixel one that answers.
    res.set_content(Links({"<link rel=icon sizes=48x48 href=/stall.png>",
                           "<link rel=icon sizes=64x64 href=/a.png>"}),
                    "text/html");
  });
  site_.server().Get("/stall.png", [this](const httplib::Request&, httplib::Response& res) {
    site_.Stall(30s);
    res.set_content(PngBytes("late"), "image/png");
  });
  site_.server().Get("/a.png", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(PngBytes("a"), "image/png");
  });
  ServeService(kService);
  // Each request has its own 300ms, so a candidate that uses up its time takes none from the next.
  const FaviconFetcher fetcher = Fetcher(300ms);

  // "/a.png" on this server would answer at once. The service's bytes therefore show that the
  // links of the slow page were never read.
  Result<IconBytes> page_slow = fetcher.FetchFaviconBytes(site_.Url("/slow"));
  ASSERT_TRUE(page_slow) << page_slow.error().message;
  EXPECT_EQ(page_slow->bytes, PngBytes("service"));

  Result<IconBytes> icon_slow = fetcher.FetchFaviconBytes(site_.Url("/"));
  ASSERT_TRUE(icon_slow) << icon_slow.error().message;
  EXPECT_EQ(icon_slow->bytes, PngBytes("a"));
}

// A body that is too long has to count against its own candidate alone, and the search must go on
// with the next. The sizes 32, 48 and 64 put the two bad icons ahead of the good one.
TEST_F(FetchFaviconTest, EndlessAndOversizedBodiesFailTheirCandidate) {
  site_.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(Links({"<link rel=icon sizes=32x32 href=/endless.png>",
                           "<link rel=icon sizes=48x48 href=/huge.png>",
                           "<link rel=icon sizes=64x64 href=/a.png>"}),
                    "text/html");
  });
  site_.server().Get("/endless.png", [](const httplib::Request&, httplib::Response& res) {
    // The provider never marks the body as done, so the answer has no end of its own. At 64 KiB a
    // chunk, the client's limit of 10 MiB is reached after about 160 chunks. Once the client hangs
    // up, the write fails and its false result stops the provider.
    res.set_chunked_content_provider("image/png", [](size_t, httplib::DataSink& sink) {
      // The body begins like a real PNG, so it is its length that rules it out, not its content.
      const std::string chunk = PngBytes(std::string(64 << 10, 'x'));
      return sink.write(chunk.data(), chunk.size());
    });
  });
  site_.server().Get("/huge.png", [](const httplib::Request&, httplib::Response& res) {
    // The label alone is 10485761 bytes, one more than the default limit of 10485760.
    res.set_content(PngBytes(std::string((10 << 20) + 1, 'x')), "image/png");
  });
  site_.server().Get("/a.png", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(PngBytes("a"), "image/png");
  });
  ServeService(kService);
  // More time than the other tests allow, so that the size limit can be reached before the
  // time-out.
  Result<IconBytes> icon = Fetcher(10s).FetchFaviconBytes(site_.Url("/"));
  ASSERT_TRUE(icon) << icon.error().message;
  EXPECT_EQ(icon->bytes, PngBytes("a"));
  // Each candidate appears once: a failed one is not tried again.
  EXPECT_EQ(IconRequests(), (Strings{"/endless.png", "/huge.png", "/a.png"}));
}

TEST_F(FetchFaviconTest, ThousandsOfDeclaredIconsAreNotAllTried) {
  std::string page = "<html><head>";
  for (int i = 0; i < 2000; ++i) {
    // With equal sizes and types, no link is preferred for its width, and none of the paths is
    // served, so each try ends in a 404.
    page += "<link rel=icon sizes=64x64 href=/missing" + std::to_string(i) + ".png>";
  }
  // The handler belongs to a server that outlives this function's locals, so it holds its own copy
  // of the page.
  site_.server().Get("/", [page](const httplib::Request&, httplib::Response& res) {
    res.set_content(page + "</head></html>", "text/html");
  });
  ServeService(kService);
  Result<IconBytes> icon = Fetcher().FetchFaviconBytes(site_.Url("/"));
  ASSERT_TRUE(icon) << icon.error().message;
  EXPECT_EQ(icon->bytes, PngBytes("service"));
  // Exactly the limit: fewer would mean giving up early, more that the cut was not applied.
  EXPECT_EQ(IconRequests().size(), kMaxSiteCandidates);
}

TEST_F(FetchFaviconTest, EndlessPageGoesToTheService) {
  site_.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
      // Each chunk holds a complete, usable link. If the part read before the limit were still
      // parsed, "/a.png" would show up among the requests.
      const std::string chunk = "<link rel=icon sizes=64x64 href=/a.png>" + std::string(64 << 10, ' ');
      return sink.write(chunk.data(), chunk.size());
    });
  });
  ServeService(kService);
  Result<IconBytes> icon = Fetcher(10s).FetchFaviconBytes(site_.Url("/"));
  ASSERT_TRUE(icon) << icon.error().message;
  EXPECT_EQ(icon->bytes, PngBytes("service"));
  // The site saw nothing but the page request, so a page that is too long is dropped whole and the
  // service takes over.
  EXPECT_EQ(IconRequests(), Strings{});
}

}  // namespace
}  // namespace favicon
