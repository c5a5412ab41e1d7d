/*
 * Gives the end-to-end tests access to a running PDS whose address and admin password come from
 * the environment. A missing variable, a failed request or a malformed answer prints the reason to
 * stderr and aborts the whole test process, so callers get plain values and check no errors.
 */
#include "tests/e2e/refpds.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "net/http_client.h"
#include "pds/accounts.h"

namespace e2e {
namespace {

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "reference PDS: %s\n", why.c_str());
  std::abort();
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') {
    Die(std::string(name) + " is not set; run the tests with scripts/test, which starts the reference PDS");
  }
  return v;
}

}  // namespace

std::string PdsUrl() { return Env("FP_TEST_PDS"); }
std::string AdminPassword() { return Env("FP_TEST_PDS_ADMIN_PASSWORD"); }

// The process id separates runs and the counter separates calls: "exampletech" in process 12345
// gives "examplet-12345x0.test". With a full stem and a five-digit id the label has 15 characters
// before the counter, so three counter digits fit within 18.
std::string UniqueHandle(const std::string& stem) {
  static std::atomic<int> counter{0};
  std::string label = stem.substr(0, 8) + "-" + std::to_string(getpid() % 100000) + "x" +
                      std::to_string(counter++);
  return label.substr(0, 18) + ".test";
}

pds::PDSSession MakeAccount(const pds::Publisher& publisher, const std::string& handle,
                            const std::string& password) {
  auto code = pds::CreateInviteCode(publisher, AdminPassword(), 1);
  if (!code) Die(code.error().message);
  auto session = pds::CreateAccount(publisher, handle, handle + "@example.com", password, *code);
  if (!session) Die(session.error().message);
  return *session;
}

nlohmann::json Query(const std::string& nsid_and_query) {
  net::Request req;
  req.url = PdsUrl() + "/xrpc/" + nsid_and_query;
  auto res = net::HttpClient().Do(req);
  if (!res) Die(res.error().message);
  if (res->status != 200) Die(res->status_text + " " + res->body);
  auto j = nlohmann::json::parse(res->body, nullptr, false);
  if (j.is_discarded()) Die("not JSON: " + res->body);
  return j;
}

}  // namespace e2e
