/*
 * An HTTP server on a free loopback port that plays a PDS for tests. Its handler records each
 * request and answers from replies scripted by path, on threads other than the test's, so mu_
 * guards the recordings, the replies and the stop flag. Replies can be delayed or stall halfway;
 * both waits end early when the object is destroyed.
 */
#include "tests/support/fake_pds.h"

#include <strings.h>

#include <algorithm>

namespace testsupport {
namespace {

// httplib adds these entries to the request headers itself; they are left out so that a recording
// shows what the client sent.
bool AddedByServer(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

// The first header of req called name (any case), or nullptr.
const std::string* FindHeader(const RecordedRequest& req, std::string_view name) {
  for (const auto& [key, value] : req.headers) {
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), key.size()) == 0) {
      return &value;
    }
  }
  return nullptr;
}

}  // namespace

std::string RecordedRequest::Header(std::string_view name) const {
  const std::string* value = FindHeader(*this, name);
  return value != nullptr ? *value : "";
}

bool RecordedRequest::HasHeader(std::string_view name) const {
  return FindHeader(*this, name) != nullptr;
}

// Binding comes before the thread starts, so port_ is known at once. The constructor returns only
// when the server runs, so a test can connect straight away.
FakePds::FakePds() {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
  server_.Get(".*", handler);
  server_.Post(".*", handler);
  server_.Put(".*", handler);
  server_.Delete(".*", handler);
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The flag is set and the waiters are woken before the server stops; otherwise the join would have
// to sit out a handler's delay, up to an hour for a stalled reply.
FakePds::~FakePds() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  server_.stop();
  thread_.join();
}

std::string FakePds::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakePds::Answer(const std::string& path, Reply reply) {
  std::lock_guard lock(mu_);
  replies_[path] = std::move(reply);
}

std::vector<RecordedRequest> FakePds::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

// Sleeps for d or until destruction begins. The lock is released while waiting, so other requests
// are still handled.
void FakePds::Wait(std::chrono::milliseconds d) {
  std::unique_lock lock(mu_);
  stopping_cv_.wait_for(lock, d, [this] { return stopping_; });
}

void FakePds::Handle(const httplib::Request& req, httplib::Response& res) {
  RecordedRequest rec;
  rec.method = req.method;
  // "/a?x=1" splits into path "/a" and query "x=1". Without a "?" the whole target is the path and
  // the query stays empty.
  const size_t q = req.target.find('?');
  rec.path = req.target.substr(0, q);
  if (q != std::string::npos) rec.query = req.target.substr(q + 1);
  for (const auto& [name, value] : req.headers) {
    if (!AddedByServer(name)) rec.headers.emplace_back(name, value);
  }
  rec.body = req.body;

  Reply reply;
  bool scripted = false;
  {
    std::lock_guard lock(mu_);
    requests_.push_back(rec);
    auto it = replies_.find(rec.path);
    if (it != replies_.end()) {
      // Copied under the lock, so the reply can be delayed without holding it and a later Answer
      // does not disturb this request.
      reply = it->second;
      scripted = true;
    }
  }
  if (!scripted) {
    // An unscripted path gets a distinct status that names it, so a forgotten Answer shows up in
    // the test's output.
    res.status = 501;
    res.set_content("fake PDS: nothing scripted for " + rec.path, "text/plain");
    return;
  }
  if (reply.delay.count() > 0) Wait(reply.delay);
  res.status = reply.status;
  if (!reply.stall_after) {
    res.set_content(reply.body, reply.content_type);
    return;
  }
  // Taken before the body is moved into the callback below, which owns it because it runs after
  // this function has returned.
  const size_t length = reply.body.size();
  const size_t sent = std::min(*reply.stall_after, length);
  // Announces the full length but writes only the first part: a body of 10 bytes with stall_after
  // 4 promises 10 and delivers 4. The callback then blocks, and returning false finally breaks off
  // the response.
  res.set_content_provider(length, reply.content_type,
                           [this, body = std::move(reply.body), sent](
                               size_t offset, size_t, httplib::DataSink& sink) {
                             if (offset == 0 && sent > 0) sink.write(body.data(), sent);
                             Wait(std::chrono::hours(1));
                             return false;
                           });
}

}  // namespace testsupport
