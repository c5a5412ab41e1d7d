#pragma once
// Who may call the admin API. With a token configured, every caller must
// send "Authorization: Bearer <token>"; without one, only loopback callers
// are served. The health check is open to all.

#include <optional>
#include <string>

namespace api {

struct Refusal {
  int status;
  std::string message;
};

class AccessPolicy {
 public:
  explicit AccessPolicy(std::string admin_token);

  // std::nullopt when the caller may go on.
  std::optional<Refusal> Check(const std::string& remote_addr,
                               const std::string& authorization_header) const;

 private:
  std::string token_digest_;  // SHA-256 of the token; empty when unset
};

// 127.0.0.0/8, ::1 and their IPv4-mapped forms.
bool IsLoopback(const std::string& addr);

}  // namespace api
