#include "api/server.h"

#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <limits>
#include <cstring>
#include <thread>

#include "api/handlers.h"
#include "api/reply.h"
#include "log/log.h"

namespace api {
namespace {

// One thread per connection: a fixed pool would let idle keep-alive
// connections take every worker.
class ThreadPerConnection : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { std::thread(std::move(fn)).detach(); }
  void shutdown() override {}
};

std::string EscapeForPattern(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '_' && c != '-') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

ApiServer::ApiServer(PublisherService& service)
    : service_(service), policy_(service.settings.admin_token) {
  server_.new_task_queue = [] { return new ThreadPerConnection(); };
  server_.set_tcp_nodelay(true);
  // The library's default is SO_REUSEPORT, which would let a second instance
  // share the port silently instead of failing to start.
  server_.set_socket_options([this](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listen_socket_ = sock;
  });
  // No idle or read limits of our own; keep-alive connections stay as long
  // as the client keeps them.
  server_.set_keep_alive_max_count(std::numeric_limits<size_t>::max());
  server_.set_keep_alive_timeout(24 * 3600);
  server_.set_read_timeout(24 * 3600);
  server_.set_write_timeout(24 * 3600);

  auto health = [](const httplib::Request&, httplib::Response& res) {
    res.status = 200;
    res.set_content("OK", "text/plain; charset=utf-8");
  };
  OnEveryMethod("/health", health);

  Route("/api/enablePublish", handleEnablePublish);
  Route("/api/disablePublish", handleDisablePublish);
  Route("/api/setPublishStatus", handleSetPublishStatus);
  Route("/api/publishEnabled", handlePublishEnabled);
  Route("/api/publishDenied", handlePublishDenied);
  Route("/api/publishCandidates", handlePublishCandidates);
  Route("/api/unpublishedItems", handleUnpublishedItems);
  Route("/api/testPublish", handleTestPublish);
  Route("/api/publishFeed", handlePublishFeed);
  Route("/api/publishFeedFull", handlePublishFeedFull);
  Route("/api/createAccount", handleCreateAccount);
  Route("/api/updateProfile", handleUpdateProfile);
  Route("/api/deriveHandle", handleDeriveHandle);
  Route("/api/resetAllPublishing", handleResetAllPublishing);
  Route("/api/refreshProfiles", handleRefreshProfiles);

  // An unmatched path leaves an empty 404; our own error replies carry a body.
  server_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.status == 404 && res.body.empty()) WriteError(res, 404, "404 page not found");
  });
}

ApiServer::~ApiServer() { Stop(); }

void ApiServer::Route(const std::string& path, Handler handler) {
  auto serve = [this, handler](const httplib::Request& req, httplib::Response& res) {
    if (auto refusal = policy_.Check(req.remote_addr, req.get_header_value("Authorization"))) {
      return WriteError(res, refusal->status, refusal->message);
    }
    handler(service_, QueryParams::FromTarget(req.target), res);
  };
  OnEveryMethod(EscapeForPattern(path), serve);
}

// No route names a method: every method the library parses reaches the
// same handler.
void ApiServer::OnEveryMethod(const std::string& pattern, const httplib::Server::Handler& handler) {
  server_.Get(pattern, handler);
  server_.Post(pattern, handler);
  server_.Put(pattern, handler);
  server_.Delete(pattern, handler);
  server_.Options(pattern, handler);
  server_.Patch(pattern, handler);
}

Result<int> ApiServer::Bind(const std::string& host, int port) {
  int bound = port == 0 ? server_.bind_to_any_port(host) : (server_.bind_to_port(host, port) ? port : -1);
  if (bound < 0) {
    return Fail("listen tcp " + host + ":" + std::to_string(port) + ": bind: " + std::strerror(errno));
  }
  // The library listens with a backlog of 5: a burst of new connections
  // would then wait a second or more for a SYN retry. Listening again only
  // raises the backlog.
  if (listen_socket_ >= 0) ::listen(listen_socket_, SOMAXCONN);
  return bound;
}

Error ApiServer::Listen() {
  if (!server_.listen_after_bind()) return Error{"server stopped serving"};
  return Error{"server closed"};
}

void ApiServer::Stop() { server_.stop(); }

Error StartServer(const std::string& address, PublisherService& service) {
  logging::Line("Publisher API running at http://" + address);
  size_t colon = address.rfind(':');
  std::string host = address.substr(0, colon);
  int port = std::atoi(address.c_str() + colon + 1);
  ApiServer server(service);
  auto bound = server.Bind(host, port);
  if (!bound) return bound.error();
  return server.Listen();
}

}  // namespace api
