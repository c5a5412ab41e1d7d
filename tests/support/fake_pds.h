#pragma once
// An in-process stand-in for a PDS: a cpp-httplib server on a free loopback
// port that records every request exactly as it arrived and answers each
// path as the test scripted it. Tests check bytes, headers, order and
// failure texts against it.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

namespace testsupport {

struct RecordedRequest {
  std::string method;
  std::string path;   // as sent, undecoded, without the query
  std::string query;  // as sent after "?", undecoded; "" when none
  // As the server parsed them. cpp-httplib drops headers whose value is
  // empty, so those cannot be seen here.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // exact bytes

  // The names of the headers, as sent.
  std::set<std::string> HeaderNames() const {
    std::set<std::string> names;
    for (const auto& [name, value] : headers) names.insert(name);
    return names;
  }

  // Value of the first header called name (any case), or "".
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  // Wait this long before answering (a hanging PDS); cut short when the fake
  // stops, so a test never waits for it.
  std::chrono::milliseconds delay{0};
  // When set, send the head and only this many bytes of the body, then hold
  // the connection until the fake stops.
  std::optional<size_t> stall_after;
};

// A JSON answer with the given status.
inline Reply JsonReply(int status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

class FakePds {
 public:
  FakePds();
  ~FakePds();
  FakePds(const FakePds&) = delete;
  FakePds& operator=(const FakePds&) = delete;

  // "http://127.0.0.1:<port>", no trailing slash.
  std::string url() const;

  // From now on every request to path (exact, undecoded) gets reply. A path
  // with no reply gets 501 and a body naming the path.
  void Answer(const std::string& path, Reply reply);

  // Every request so far, in arrival order.
  std::vector<RecordedRequest> requests() const;

 private:
  void Handle(const httplib::Request& req, httplib::Response& res);
  void Wait(std::chrono::milliseconds d);

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mu_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  std::map<std::string, Reply> replies_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace testsupport
