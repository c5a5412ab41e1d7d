/*
 * Exercises HttpClient against real servers on loopback ports. LocalServer runs cpp-httplib for
 * ordinary answers, with a Gate that lets a handler hang until the test ends; RawServer replies
 * with fixed bytes and records each request as received, for cases where the exact wire text
 * matters. Both servers run on their own thread and are stopped and joined by their destructors.
 * The small helpers build requests and options, so that each test shows only what it varies.
 */
#include "net/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/support/closed_port.h"
#include "text/percent.h"

namespace net {
namespace {

using namespace std::chrono_literals;

// Blocks until d passes or the server shuts down, so a hanging handler never
// holds up the end of a test.
class Gate {
 public:
  // The predicate is checked before sleeping and after each wake-up, so an Open that came earlier
  // returns at once and a spurious wake-up does not end the wait.
  void Wait(std::chrono::milliseconds d) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, d, [this] { return open_; });
  }
  void Open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// A cpp-httplib server on a free loopback port, stopped with the test.
class LocalServer {
 public:
  LocalServer() {
    // The port is bound before the thread starts, so Url is usable once the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  // The gate opens first: a handler still waiting in it would otherwise hold up the join until its
  // own wait ran out.
  ~LocalServer() {
    gate_.Open();
    server_.stop();
    thread_.join();
  }
  httplib::Server& server() { return server_; }
  Gate& gate() { return gate_; }
  std::string Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

 private:
  httplib::Server server_;
  Gate gate_;
  int port_ = 0;
  std::thread thread_;
};

// Header lines of a raw request head, after its request line.
std::multimap<std::string, std::string> HeadLines(std::string_view head) {
  std::multimap<std::string, std::string> out;
  size_t pos = head.find("\r\n") + 2;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    std::string_view line = head.substr(pos, end - pos);
    pos = end + 2;
    if (line.empty()) break;
    size_t colon = line.find(':');
    std::string_view value = line.substr(colon + 1);
    // Only the single space after the colon is dropped; an empty value stays an empty string.
    if (value.starts_with(' ')) value.remove_prefix(1);
    out.emplace(std::string(line.substr(0, colon)), std::string(value));
  }
  return out;
}

// Serves fixed bytes per request path, for status lines that cpp-httplib
// would not write.
class RawServer {
 public:
  explicit RawServer(std::map<std::string, std::string> replies) : replies_(std::move(replies)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port asks the kernel for a free one, and getsockname reads back which it chose.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(fd_, 8);
    thread_ = std::thread([this] { Serve(); });
  }
  // Shutting the socket down makes the blocked accept fail, which ends Serve. The descriptor is
  // closed only after the join, so its number cannot be reused while the thread still holds it.
  ~RawServer() {
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  std::string Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  // Every request received, as raw bytes.
  std::vector<std::string> requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  void Serve() {
    // Connections are handled one at a time and closed after one reply, so a followed redirect
    // arrives as a new connection.
    for (;;) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string got = ReadRequest(c);
      // Takes the text between the first two spaces: in "GET /own HTTP/1.1" start is 4 and the
      // next space is at 8, which gives the 4 characters "/own".
      size_t start = got.find(' ') + 1;
      std::string path = got.substr(start, got.find(' ', start) - start);
      {
        // Recorded before the reply goes out, so a request is already in the list when the
        // client's Do returns. The lock pairs with requests(), which the test thread calls.
        std::lock_guard lock(mu_);
        requests_.push_back(got);
      }
      // A path without an entry gets an empty reply: operator[] inserts an empty string and the
      // connection just closes.
      const std::string& reply = replies_[path];
      ssize_t ignored = write(c, reply.data(), reply.size());
      (void)ignored;
      close(c);
    }
  }

  // Head and body (by Content-Length) of one request.
  static std::string ReadRequest(int c) {
    std::string got;
    char buf[4096];
    // npos means the length is still unknown, so the loop reads on until the head is complete.
    // From then on want is the head with its blank line plus Content-Length, which is 0 when the
    // header is absent.
    size_t want = std::string::npos;
    while (got.size() < want) {
      ssize_t n = read(c, buf, sizeof buf);
      // The peer closed or the read failed; the caller gets what has arrived so far.
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
      size_t end = got.find("\r\n\r\n");
      if (want == std::string::npos && end != std::string::npos) {
        size_t length = 0;
        for (const auto& [name, value] : HeadLines(got.substr(0, end + 2))) {
          if (name == "Content-Length") length = std::stoul(value);
        }
        want = end + 4 + length;
      }
    }
    return got;
  }

  std::map<std::string, std::string> replies_;
  std::mutex mu_;
  std::vector<std::string> requests_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

using testsupport::ClosedPort;

Request Get(std::string url, std::vector<Header> headers = {}) {
  Request req;
  req.url = std::move(url);
  req.headers = std::move(headers);
  return req;
}

Request Post(std::string url, std::string body, std::vector<Header> headers = {}) {
  Request req = Get(std::move(url), std::move(headers));
  req.method = "POST";
  req.body = std::move(body);
  return req;
}

ClientOptions NoRedirects() {
  ClientOptions options;
  options.follow_redirects = false;
  return options;
}

ClientOptions WithTimeout(std::chrono::milliseconds timeout, bool keep_partial_body) {
  ClientOptions options;
  options.timeout = timeout;
  options.keep_partial_body = keep_partial_body;
  return options;
}

// Request headers as the server saw them, without those cpp-httplib adds.
std::multimap<std::string, std::string> SentHeaders(const httplib::Request& req) {
  std::multimap<std::string, std::string> out;
  for (const auto& [name, value] : req.headers) {
    // cpp-httplib stores the connection's addresses and ports among the headers, though the client
    // never sent them.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT") {
      continue;
    }
    out.emplace(name, value);
  }
  return out;
}

TEST(HttpClientTest, GetReturnsStatusHeadersBodyAndUrl) {
  LocalServer local;
  local.server().Get("/page", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Answer", "42");
    res.set_content("hello", "text/plain");
  });
  auto res = HttpClient().Do(Get(local.Url("/page")));
  ASSERT_TRUE(res.has_value()) << res.error().message;
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->status_text, "200 OK");
  EXPECT_EQ(res->body, "hello");
  // The lower-case name checks that the lookup ignores case.
  EXPECT_EQ(res->HeaderValue("x-answer"), "42");
  EXPECT_EQ(res->HeaderValue("Content-Type"), "text/plain");
  EXPECT_EQ(res->final_url, local.Url("/page"));
  EXPECT_EQ(res->body_error, "");
}

TEST(HttpClientTest, SendsOnlyTheNamedHeadersAndTheWholeBody) {
  RawServer raw(std::map<std::string, std::string>{{"/in", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}});
  // The explicit length of 11 keeps the NUL byte, at which a plain literal would end; the 0xFF
  // byte shows that the body is not treated as text.
  const std::string body("a\0b\xff{\"x\":1}", 11);
  struct Case {
    std::string name;
    std::vector<Header> headers;
    std::string user_agent;
    std::multimap<std::string, std::string> want;
  };
  const std::string host = raw.Url("").substr(7);
  const std::vector<Case> cases = {
      {"named headers",
       {{"Content-Type", "application/json"}, {"X-Token", "t"}},
       "",
       {{"Host", host}, {"Content-Length", "11"}, {"Content-Type", "application/json"},
        {"X-Token", "t"}}},
      {"no content type, no form default", {}, "", {{"Host", host}, {"Content-Length", "11"}}},
      {"empty value still sent",
       {{"Content-Type", ""}},
       "",
       {{"Host", host}, {"Content-Length", "11"}, {"Content-Type", ""}}},
      {"user agent",
       {},
       "feedbot/1",
       {{"Host", host}, {"Content-Length", "11"}, {"User-Agent", "feedbot/1"}}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    ClientOptions options;
    options.user_agent = c.user_agent;
    auto res = HttpClient(options).Do(Post(raw.Url("/in"), body, c.headers));
    ASSERT_TRUE(res.has_value()) << res.error().message;
    const std::vector<std::string> got = raw.requests();
    // One server serves all cases, so its list grows by one each time; a retry or a second round
    // trip would break the count.
    ASSERT_EQ(got.size(), i + 1);
    const size_t end = got[i].find("\r\n\r\n");
    EXPECT_TRUE(got[i].starts_with("POST /in HTTP/1.1\r\n"));
    // Comparing the complete set means an extra header, such as libcurl's default Accept, fails
    // the test as surely as a missing one.
    EXPECT_EQ(HeadLines(got[i].substr(0, end + 2)), c.want);
    EXPECT_EQ(got[i].substr(end + 4), body);
  }
}

TEST(HttpClientTest, LargeBodyIsSentWithoutExpectContinue) {
  LocalServer local;
  std::multimap<std::string, std::string> seen;
  size_t seen_size = 0;
  local.server().Post("/in", [&](const httplib::Request& req, httplib::Response&) {
    seen = SentHeaders(req);
    seen_size = req.body.size();
  });
  // At 3 MiB the body is large enough for libcurl to announce it with "Expect: 100-continue"
  // unless that header is removed.
  const std::string body(3 << 20, 'x');
  auto res = HttpClient().Do(Post(local.Url("/in"), body));
  ASSERT_TRUE(res.has_value()) << res.error().message;
  EXPECT_EQ(seen_size, body.size());
  EXPECT_EQ(seen.count("Expect"), 0u);
  // No Transfer-Encoding means the body went out with its length known in advance, not in chunks.
  EXPECT_EQ(seen.count("Transfer-Encoding"), 0u);
}

// The handler accepts any request and never sends a 401, so credentials can be seen only if the
// client volunteers them. The single expected entry also rules out a second attempt.
TEST(HttpClientTest, BasicAuthIsSentWithTheFirstRequest) {
  LocalServer local;
  std::vector<std::string> seen;
  local.server().Post("/x", [&](const httplib::Request& req, httplib::Response&) {
    seen.push_back(req.get_header_value("Authorization"));
  });
  Request req = Post(local.Url("/x"), "{}");
  // The colon inside the password checks that user and password are passed separately and not
  // split again.
  req.basic_auth = BasicAuth{"admin", "s3cret:pw"};
  auto res = HttpClient().Do(req);
  ASSERT_TRUE(res.has_value()) << res.error().message;
  // base64("admin:s3cret:pw")
  EXPECT_EQ(seen, std::vector<std::string>{"Basic YWRtaW46czNjcmV0OnB3"});
}

TEST(HttpClientTest, Redirects) {
  LocalServer local;
  local.server().Get("/old", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/new", 302);
  });
  local.server().Get("/new", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("moved here", "text/plain");
  });
  local.server().Post("/keep", [](const httplib::Request&, httplib::Response& res) {
    // A 307 keeps method and body, so the text has to reach /echo by POST again.
    res.set_redirect("/echo", 307);
  });
  local.server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("got " + req.body, "text/plain");
  });

  auto followed = HttpClient().Do(Get(local.Url("/old")));
  ASSERT_TRUE(followed.has_value()) << followed.error().message;
  EXPECT_EQ(followed->status_text, "200 OK");
  EXPECT_EQ(followed->body, "moved here");
  EXPECT_EQ(followed->final_url, local.Url("/new"));

  // With following off the 302 itself is the answer, and final_url remains the address that was
  // asked for.
  auto not_followed = HttpClient(NoRedirects()).Do(Get(local.Url("/old")));
  ASSERT_TRUE(not_followed.has_value()) << not_followed.error().message;
  EXPECT_EQ(not_followed->status_text, "302 Found");
  EXPECT_EQ(not_followed->HeaderValue("Location"), "/new");
  EXPECT_EQ(not_followed->final_url, local.Url("/old"));

  auto post = HttpClient().Do(Post(local.Url("/keep"), "abc"));
  ASSERT_TRUE(post.has_value()) << post.error().message;
  EXPECT_EQ(post->body, "got abc");
}

TEST(HttpClientTest, OnlyHttpAndHttpsAreSpoken) {
  LocalServer local;
  // Redirects to whatever the query names, so one route covers every target in the list.
  local.server().Get("/to", [](const httplib::Request& req, httplib::Response& res) {
    res.set_redirect(req.get_param_value("target"), 302);
  });
  const std::string port = local.Url("").substr(17);
  for (const std::string& target : std::vector<std::string>{
           "file:///etc/passwd", "ftp://127.0.0.1" + port + "/x", "gopher://127.0.0.1" + port + "/",
        "dict://127.0.0.1" + port + "/x"}) {
    SCOPED_TRACE(target);
    std::string url = local.Url("/to?target=") + text::PercentEncode(target);
    auto res = HttpClient().Do(Get(url));
    ASSERT_FALSE(res.has_value()) << res->status_text;
    // The error names the URL the caller asked for, not the redirect target that was refused.
    EXPECT_EQ(res.error().message, "Get \"" + url + "\": Unsupported protocol");
  }
  for (const std::string& url : std::vector<std::string>{
           "file:///etc/passwd", "ftp://127.0.0.1" + port + "/x", "127.0.0.1" + port + "/to", "",
        "http://bad host/"}) {
    SCOPED_TRACE(url);
    auto res = HttpClient().Do(Get(url));
    ASSERT_FALSE(res.has_value()) << res->status_text;
    // Only the prefix is compared, because the cause differs: some URLs fail to parse and others
    // name a scheme the client does not allow.
    EXPECT_TRUE(res.error().message.starts_with("Get \"" + url + "\": ")) << res.error().message;
  }
}

TEST(HttpClientTest, TimeOutBoundsTheWholeRequest) {
  LocalServer local;
  // Sends nothing while it waits, so the client times out before any head arrives.
  local.server().Get("/silent", [&](const httplib::Request&, httplib::Response& res) {
    local.gate().Wait(60s);
    res.set_content("late", "text/plain");
  });
  // The head arrives at once, the body never finishes.
  local.server().Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    // Declares 20 bytes but delivers 7 and then blocks, so the client holds a full head and an
    // unfinished body when its time runs out.
    res.set_content_provider(20, "text/plain", [&](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset > 0) return false;
      sink.write("partial", 7);
      local.gate().Wait(60s);
      return false;
    });
  });
  // Without keep_partial_body both routes fail alike, even though /stall had already delivered its
  // status and headers.
  HttpClient client(WithTimeout(300ms, false));
  for (const std::string path : {"/silent", "/stall"}) {
    SCOPED_TRACE(path);
    auto start = std::chrono::steady_clock::now();
    auto res = client.Do(Get(local.Url(path)));
    ASSERT_FALSE(res.has_value()) << res->status_text;
    EXPECT_EQ(res.error().message, "Get \"" + local.Url(path) + "\": Timeout was reached");
    // Far below the server's 60 s: the bound held.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  }

  // The same stall now yields an answer: the head was complete, so the 7 bytes read are kept and
  // the time-out moves into body_error.
  auto partial = HttpClient(WithTimeout(300ms, true)).Do(Get(local.Url("/stall")));
  ASSERT_TRUE(partial.has_value()) << partial.error().message;
  EXPECT_EQ(partial->status_text, "500 Internal Server Error");
  EXPECT_EQ(partial->body, "partial");
  EXPECT_EQ(partial->body_error, "Get \"" + local.Url("/stall") + "\": Timeout was reached");

  // keep_partial_body does not help when no head has arrived; there is no answer to return, so the
  // request still fails.
  auto silent = HttpClient(WithTimeout(300ms, true)).Do(Get(local.Url("/silent")));
  EXPECT_FALSE(silent.has_value());
}

TEST(HttpClientTest, BodyLimit) {
  LocalServer local;
  local.server().Get("/ten", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("0123456789", "text/plain");
  });
  struct Case {
    size_t limit;
    bool ok;
  };
  // The body has 10 bytes: a limit of 10 is met exactly and passes, 9 is one short and fails, and
  // 0 turns the check off.
  for (const Case& c : {Case{0, true}, Case{10, true}, Case{11, true}, Case{9, false}, Case{1, false}}) {
    SCOPED_TRACE(c.limit);
    ClientOptions options;
    options.max_body_bytes = c.limit;
    auto res = HttpClient(options).Do(Get(local.Url("/ten")));
    ASSERT_EQ(res.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(res->body, "0123456789");
    } else {
      EXPECT_EQ(res.error().message,
                "Get \"" + local.Url("/ten") + "\": answer body exceeds " + std::to_string(c.limit) + " bytes");
    }
  }
}

TEST(HttpClientTest, LongBodyCanBeCutInsteadOfFailing) {
  LocalServer local;
  local.server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(3 << 20, 'x'), "image/png");
  });
  // The small limit falls inside the first chunk, while 2 MiB is reached only after many chunks,
  // so the cut is also tested against bytes already stored.
  for (size_t limit : {size_t{10}, size_t{2} << 20}) {
    ClientOptions options;
    options.max_body_bytes = limit;
    options.cut_long_body = true;
    auto res = HttpClient(options).Do(Get(local.Url("/big")));
    ASSERT_TRUE(res) << res.error().message;
    // Status and headers survive the cut, as they arrived before the body was stopped.
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body.size(), limit);
    EXPECT_EQ(res->HeaderValue("Content-Type"), "image/png");
  }
}

TEST(HttpClientTest, StatusTextComesFromTheLastStatusLine) {
  // Shared tail of the replies: it completes the head and adds a two-byte body, so only the status
  // lines differ.
  const std::string end = "Content-Length: 2\r\nConnection: close\r\n\r\nok";
  // "/none" ends right after the code and "/blank" has a space with nothing behind it; both must
  // fall back to the standard phrase. "/interim" and "/hop" deliver two heads, of which the second
  // has to win.
  RawServer raw({
      {"/own", "HTTP/1.1 200 Fine Thanks\r\n" + end},
      {"/none", "HTTP/1.1 404\r\n" + end},
      {"/blank", "HTTP/1.1 201 \r\n" + end},
      {"/unknown", "HTTP/1.1 599\r\n" + end},
      {"/interim", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 503 Back Soon\r\n" + end},
      {"/hop", "HTTP/1.1 302 Over There\r\nLocation: /own\r\n" + end},
      {"/old", "HTTP/1.0 401 Go Away\r\n" + end},
  });
  struct Case {
    std::string path;
    int status;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{"/own", 200, "200 Fine Thanks"},
                                         {"/none", 404, "404 Not Found"},
                                         {"/blank", 201, "201 Created"},
                                         {"/unknown", 599, "599"},
                                         {"/interim", 503, "503 Back Soon"},
                                         {"/hop", 200, "200 Fine Thanks"},
                                         {"/old", 401, "401 Go Away"}}) {
    SCOPED_TRACE(c.path);
    auto res = HttpClient().Do(Get(raw.Url(c.path)));
    ASSERT_TRUE(res.has_value()) << res.error().message;
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->status_text, c.text);
    // For "/hop" this also shows that the redirect's own body was not put in front of the final
    // one.
    EXPECT_EQ(res->body, "ok");
  }
}

TEST(HttpClientTest, TransportErrorNamesMethodUrlAndCause) {
  const std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/xrpc/x";
  auto res = HttpClient().Do(Post(url, "{}"));
  ASSERT_FALSE(res.has_value());
  // The cause is libcurl's own text for a failed connection, and the method appears as "Post"
  // although the request holds "POST".
  EXPECT_EQ(res.error().message, "Post \"" + url + "\": Couldn't connect to server");
}

TEST(HttpClientTest, RefusesHeadersThatWouldSplitTheRequest) {
  LocalServer local;
  // Atomic because the handler runs on a server thread while the test thread reads the count.
  std::atomic<int> hits = 0;
  local.server().Get("/x", [&](const httplib::Request&, httplib::Response&) { ++hits; });
  // One row for each kind of refusal: a line break in the value, a space in the name, an empty
  // name and a NUL in the value, whose explicit length of 3 keeps the byte after it.
  for (const Header& h : std::vector<Header>{{"Authorization", "Bearer a\r\nX-Evil: 1"},
                                             {"Bad Name", "v"},
                                             {"", "v"},
                                             {"X", std::string("a\0b", 3)}}) {
    auto res = HttpClient().Do(Get(local.Url("/x"), {h}));
    ASSERT_FALSE(res.has_value());
    EXPECT_EQ(res.error().message.find("Bearer a"), std::string::npos);  // no secret in errors
  }
  // Zero hits show that the refusal happens before any traffic, not after the server has answered.
  EXPECT_EQ(hits, 0);
}

}  // namespace
}  // namespace net
