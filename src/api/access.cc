#include "api/access.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace api {
namespace {

std::string Digest(const std::string& s) {
  unsigned char out[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), out);
  return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

}  // namespace

bool IsLoopback(const std::string& addr) {
  std::string a = addr;
  if (a.rfind("::ffff:", 0) == 0) a = a.substr(7);
  return a == "::1" || a.rfind("127.", 0) == 0;
}

AccessPolicy::AccessPolicy(std::string admin_token)
    : token_digest_(admin_token.empty() ? std::string() : Digest(admin_token)) {}

std::optional<Refusal> AccessPolicy::Check(const std::string& remote_addr,
                                           const std::string& authorization) const {
  if (token_digest_.empty()) {
    if (IsLoopback(remote_addr)) return std::nullopt;
    return Refusal{403,
                   "forbidden: the admin API serves only loopback clients; set ADMIN_TOKEN to "
                   "allow remote callers"};
  }
  static constexpr std::string_view kBearer = "Bearer ";
  if (authorization.size() > kBearer.size() && authorization.compare(0, kBearer.size(), kBearer) == 0) {
    // Compare digests so that the time taken says nothing about the token.
    std::string given = Digest(authorization.substr(kBearer.size()));
    if (CRYPTO_memcmp(given.data(), token_digest_.data(), token_digest_.size()) == 0) {
      return std::nullopt;
    }
  }
  return Refusal{401, "unauthorized"};
}

}  // namespace api
