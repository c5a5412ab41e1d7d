#pragma once
// The admin API server: plain HTTP, exact-path routes, any method, each
// connection served on a thread of its own so that slow requests and idle
// keep-alive connections never hold up others.

#include <memory>
#include <string>

#include <httplib.h>

#include "api/access.h"
#include "api/handlers.h"
#include "common/error.h"
#include "publish/service.h"

namespace api {

class ApiServer {
 public:
  explicit ApiServer(PublisherService& service);
  ~ApiServer();

  // Binds host:port (port 0 picks a free one). Returns the bound port.
  Result<int> Bind(const std::string& host, int port);
  // Serves until Stop or a failure; returns the failure.
  Error Listen();
  void Stop();

 private:
  void Route(const std::string& path, Handler handler);
  void OnEveryMethod(const std::string& pattern, const httplib::Server::Handler& handler);

  PublisherService& service_;
  AccessPolicy policy_;
  httplib::Server server_;
  int listen_socket_ = -1;
};

// Writes "Publisher API running at http://<address>", then serves on the
// address ("host:port") until serving fails; returns that error.
Error StartServer(const std::string& address, PublisherService& service);

}  // namespace api
