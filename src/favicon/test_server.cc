/*
 * Runs an HTTP server on its own thread for as long as a TestServer lives, and fills it with
 * canned answers. Requests are logged ahead of routing, so even a path that ends in 404 is
 * recorded. mu_ guards the log and the stopping flag, which handlers and the test's thread share.
 */
#include "favicon/test_server.h"

namespace favicon {

using namespace std::chrono_literals;

TestServer::TestServer() {
  // Logged on arrival, before any handler runs or stalls.
  server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    std::lock_guard lock(mu_);
    requests_.push_back(req.target);
    // Unhandled lets normal routing go on.
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Binding before the thread starts fixes the port early. The constructor then waits until the
  // server runs, so a test can connect at once.
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(1ms);
}

TestServer::~TestServer() {
  {
    // Stalled handlers are woken first; otherwise stopping could wait out their delay.
    std::lock_guard lock(mu_);
    stopping_ = true;
    cv_.notify_all();
  }
  server_.stop();
  thread_.join();
}

std::string TestServer::HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

std::string TestServer::Url(std::string_view path) const {
  return "http://" + HostPort() + std::string(path);
}

std::vector<std::string> TestServer::Requests() {
  std::lock_guard lock(mu_);
  return requests_;
}

void TestServer::Stall(std::chrono::milliseconds d) {
  std::unique_lock lock(mu_);
  // The predicate ignores spurious wake-ups and returns at once when stopping has begun.
  cv_.wait_for(lock, d, [this] { return stopping_; });
}

void Serve(TestServer& server, Site site) {
  const std::string host = server.HostPort();
  for (auto& [path, answer] : site) {
    // The loop ends because the inserted address holds no "{host}" itself.
    for (size_t pos; (pos = answer.body.find("{host}")) != std::string::npos;) {
      answer.body.replace(pos, 6, host);
    }
  }
  // The handler owns the map, which so outlives this call. The path excludes the query, so
  // "/a.png?v=1" gets the answer for "/a.png".
  server.server().Get(".*", [site = std::move(site)](const httplib::Request& req,
                                                     httplib::Response& res) {
    auto it = site.find(req.path);
    if (it == site.end()) {
      res.status = 404;
      return;
    }
    const Answer& answer = it->second;
    res.status = answer.status;
    if (!answer.location.empty()) res.set_header("Location", answer.location);
    // httplib would add "text/plain" to a body without a type.
    res.set_header("Content-Type", answer.type);
    res.body = answer.body;
  });
}

std::string PngBytes(std::string_view tag) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + std::string(tag);
}

std::string JpegBytes(std::string_view tag) { return std::string("\xff\xd8\xff\xe0", 4) + std::string(tag); }

std::string IcoBytes(std::string_view tag) {
  // The explicit length is needed because the first byte is NUL.
  return std::string("\x00\x00\x01\x00\x01\x00", 6) + std::string(tag);
}

}  // namespace favicon
