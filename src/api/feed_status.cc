#include "api/handlers.h"
#include "api/reply.h"
#include "handle/derive.h"
#include "handle/normalize.h"

namespace api {

void handleEnablePublish(PublisherService& s, const QueryParams& p, httplib::Response& res) {
  std::string url = p.Get("url");
  if (url.empty()) return WriteError(res, 400, "url parameter required");
  url = handle::NormalizeURL(url);
  std::string account = p.Get("account");
  // A given account wins over derivation. A URL that yields no handle is refused here, before the
  // store is touched.
  if (account.empty()) {
    account = handle::DeriveHandleFromFeed(url, s.settings.handle_domain);
    if (account.empty()) return WriteError(res, 400, "could not derive account handle from URL");
  }
  if (auto st = s.store.SetPublishStatus(url, "pass", account); !st) {
    return WriteError(res, 500, st.error().message);
  }
  int64_t count = s.store.GetUnpublishedItemCount(url).value_or(0);
  WriteJson(res, nlohmann::json{
                     {"account", account}, {"status", "pass"}, {"unpublished_items", count}, {"url", url}});
}

void handleDisablePublish(PublisherService& s, const QueryParams& p, httplib::Response& res) {
  std::string url = p.Get("url");
  if (url.empty()) return WriteError(res, 400, "url parameter required");
  url = handle::NormalizeURL(url);
  // The empty account clears the one stored for the feed.
  if (auto st = s.store.SetPublishStatus(url, "skip", ""); !st) {
    return WriteError(res, 500, st.error().message);
  }
  WriteJson(res, nlohmann::json{{"status", "skip"}, {"url", url}});
}

void handleSetPublishStatus(PublisherService& s, const QueryParams& p, httplib::Response& res) {
  std::string url = p.Get("url");
  if (url.empty()) return WriteError(res, 400, "url parameter required");
  const std::string status = p.Get("status");
  // The match is exact, so PASS is refused, and a refusal leaves the stored status as it was.
  if (status != "pass" && status != "skip" && status != "hold" && status != "drop") {
    return WriteError(res, 400, "status must be 'pass', 'hold', 'skip', or 'drop'");
  }
  url = handle::NormalizeURL(url);
  std::string account = p.Get("account");
  // For pass, a handle that comes out empty is stored and answered with 200, where
  // handleEnablePublish answers 400. Other statuses store just the account they were given.
  if (status == "pass" && account.empty()) {
    account = handle::DeriveHandleFromFeed(url, s.settings.handle_domain);
  }
  if (auto st = s.store.SetPublishStatus(url, status, account); !st) {
    return WriteError(res, 500, st.error().message);
  }
  nlohmann::json reply{{"status", status}, {"url", url}};
  if (status == "pass") reply["account"] = account;
  WriteJson(res, reply);
}

}  // namespace api
