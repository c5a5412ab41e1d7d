#pragma once
// For tests: the admin API served on a free loopback port over a given
// database, and a client that calls it.

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "api/server.h"

namespace api {

struct ApiReply {
  int status = 0;  // 0 when no answer came
  std::string body;
  std::string content_type;
  std::string nosniff;  // X-Content-Type-Options
};

// Settings for tests: the configured PDS is a closed port, so a request
// reaches a PDS only through its pds parameter.
inline config::Settings TestSettings(std::string admin_token = "") {
  config::Settings s;
  s.pds_host = "http://127.0.0.1:1";
  s.handle_domain = "feeds.test";
  s.admin_token = std::move(admin_token);
  return s;
}

class ApiHarness {
 public:
  ApiHarness(db::DB& db, config::Settings settings, favicon::FaviconOptions icons = {})
      : service_(db, std::move(settings), publish::ThumbnailUploader{}, std::move(icons)), server_(service_) {
    port_ = server_.Bind("127.0.0.1", 0).value_or(0);
    thread_ = std::thread([this] { server_.Listen(); });
  }
  ~ApiHarness() {
    server_.Stop();
    thread_.join();
  }
  ApiHarness(const ApiHarness&) = delete;
  ApiHarness& operator=(const ApiHarness&) = delete;

  // A form body, when given, is sent as application/x-www-form-urlencoded.
  ApiReply Call(const std::string& method, const std::string& target, const httplib::Headers& headers = {},
                const std::string& body = "") {
    httplib::Client cli("127.0.0.1", port_);
    cli.set_read_timeout(60);
    httplib::Request req;
    req.method = method;
    req.path = target;
    req.headers = headers;
    req.body = body;
    if (!body.empty()) req.set_header("Content-Type", "application/x-www-form-urlencoded");
    auto res = cli.send(req);
    if (!res) return {};
    return {res->status, res->body, res->get_header_value("Content-Type"),
            res->get_header_value("X-Content-Type-Options")};
  }
  ApiReply Get(const std::string& target) { return Call("GET", target); }

  PublisherService& service() { return service_; }

 private:
  PublisherService service_;
  ApiServer server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace api
