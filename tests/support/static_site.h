#pragma once
// A web site for tests: a cpp-httplib server on a free loopback port inside
// the test process, serving fixed bodies by exact path (404 for any other).

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace testsupport {

class StaticSite {
 public:
  StaticSite() {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      Page page;
      {
        std::lock_guard lock(mu_);
        auto it = pages_.find(req.path);
        if (it == pages_.end()) {
          res.status = 404;
          return;
        }
        page = it->second;
      }
      if (page.delay.count() > 0) std::this_thread::sleep_for(page.delay);
      res.set_content(page.body, page.content_type);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~StaticSite() {
    server_.stop();
    thread_.join();
  }
  StaticSite(const StaticSite&) = delete;
  StaticSite& operator=(const StaticSite&) = delete;

  // Serves body at path; with a delay, answers only after it.
  void Put(const std::string& path, std::string content_type, std::string body,
           std::chrono::milliseconds delay = {}) {
    std::lock_guard lock(mu_);
    pages_[path] = Page{std::move(content_type), std::move(body), delay};
  }

  // "http://127.0.0.1:<port><path>"
  std::string Url(const std::string& path = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  struct Page {
    std::string content_type;
    std::string body;
    std::chrono::milliseconds delay{0};
  };

  httplib::Server server_;
  std::mutex mu_;
  std::map<std::string, Page> pages_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace testsupport
