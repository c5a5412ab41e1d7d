/*
 * Serves handle derivation, the reset of all publishing state, and two routes that take no notice
 * of their parameters and answer not_implemented with status 200.
 */
#include "api/handlers.h"
#include "api/reply.h"
#include "handle/derive.h"

namespace api {

void handleDeriveHandle(PublisherService& s, const QueryParams& p, httplib::Response& res) {
  const std::string url = p.Get("url");
  if (url.empty()) return WriteError(res, 400, "url parameter required");
  // The URL is used and echoed as decoded, not normalized. One that yields no handle still gets
  // status 200, with an empty handle.
  WriteJson(res, nlohmann::json{{"handle", handle::DeriveHandleFromFeed(url, s.settings.handle_domain)},
                                {"url", url}});
}

void handlePublishFeed(PublisherService&, const QueryParams&, httplib::Response& res) {
  WriteJson(res, nlohmann::json{{"status", "not_implemented"}});
}

void handlePublishFeedFull(PublisherService&, const QueryParams&, httplib::Response& res) {
  WriteJson(res, nlohmann::json{{"status", "not_implemented"}});
}

void handleResetAllPublishing(PublisherService& s, const QueryParams&, httplib::Response& res) {
  auto counts = s.store.ResetAllPublishing();
  // On failure the client gets the store's message and no counts at all.
  if (!counts) return WriteError(res, 500, counts.error().message);
  WriteJson(res, nlohmann::json{{"accounts_cleared", counts->accounts_cleared},
                                {"items_cleared", counts->items_cleared},
                                {"status_reset", counts->status_reset},
                                {"success", true}});
}

}  // namespace api
