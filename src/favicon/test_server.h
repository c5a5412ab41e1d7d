#pragma once
// Test sites: a cpp-httplib server on a free loopback port inside the test
// process, logging the paths it is asked for.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace favicon {

class TestServer {
 public:
  TestServer();
  ~TestServer();

  httplib::Server& server() { return server_; }
  int port() const { return port_; }
  // "127.0.0.1:<port>"
  std::string HostPort() const;
  // "http://127.0.0.1:<port><path>"
  std::string Url(std::string_view path) const;

  // Request targets so far, in order of arrival, as sent: "/a.png?v=1".
  std::vector<std::string> Requests();

  // Blocks a handler for d, or until the server is being stopped, so a slow
  // answer never holds up the end of a test.
  void Stall(std::chrono::milliseconds d);

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::vector<std::string> requests_;
};

// One canned answer. A location makes it a redirect; an empty type is sent
// as an empty Content-Type, which counts as none.
struct Answer {
  Answer() = default;
  Answer(int status, std::string type, std::string body, std::string location = "")
      : status(status), type(std::move(type)), body(std::move(body)), location(std::move(location)) {}

  int status = 200;
  std::string type;
  std::string body;
  std::string location;
};

// Answers by path; any other path gets 404. "{host}" in a body stands for
// the server's HostPort(), so pages can name themselves.
using Site = std::map<std::string, Answer>;
void Serve(TestServer& server, Site site);

// Bytes that pass as PNG, JPEG and ICO content: the signature, then tag.
std::string PngBytes(std::string_view tag);
std::string JpegBytes(std::string_view tag);
std::string IcoBytes(std::string_view tag);

}  // namespace favicon
