/*
 * Answers the listing requests: each handler asks the store for records, copies chosen fields into
 * a JSON array and sends it with WriteJson, or sends the store's message with status 500.
 * ordered_json keeps keys in the order they are added, so the field order below is the order a
 * client sees. No records gives [], because the list starts as an array and not as null.
 */
#include "api/handlers.h"
#include "api/reply.h"
#include "handle/derive.h"

namespace api {

using nlohmann::ordered_json;

void handlePublishEnabled(PublisherService& s, const QueryParams&, httplib::Response& res) {
  auto feeds = s.store.GetFeedsByPublishStatus("pass");
  if (!feeds) return WriteError(res, 500, feeds.error().message);
  ordered_json list = ordered_json::array();
  for (const store::Feed& f : *feeds) {
    // A count that fails is listed as 0, so one bad count does not cost the whole reply.
    int64_t count = s.store.GetUnpublishedItemCount(f.URL).value_or(0);
    list.push_back(ordered_json{{"url", f.URL},
                                {"title", f.Title},
                                {"account", f.PublishAccount},
                                {"unpublished_count", count}});
  }
  WriteJson(res, list);
}

void handlePublishDenied(PublisherService& s, const QueryParams&, httplib::Response& res) {
  auto feeds = s.store.GetFeedsByPublishStatus("skip");
  if (!feeds) return WriteError(res, 500, feeds.error().message);
  ordered_json list = ordered_json::array();
  for (const store::Feed& f : *feeds) {
    list.push_back(ordered_json{{"url", f.URL}, {"title", f.Title}, {"source_host", f.DomainHost}});
  }
  WriteJson(res, list);
}

void handlePublishCandidates(PublisherService& s, const QueryParams& p, httplib::Response& res) {
  auto feeds = s.store.GetPublishCandidates(ParseLimit(p.Get("limit")));
  if (!feeds) return WriteError(res, 500, feeds.error().message);
  ordered_json list = ordered_json::array();
  for (store::Feed& f : *feeds) {
    ordered_json row = ordered_json::object();
    // Must run before f.URL is moved into the row, since it reads that string.
    std::string derived = handle::DeriveHandleFromFeed(f.URL, s.settings.handle_domain);
    row["url"] = std::move(f.URL);
    row["title"] = std::move(f.Title);
    row["category"] = std::move(f.Category);
    row["source_host"] = std::move(f.DomainHost);
    row["item_count"] = f.ItemCount;
    row["derived_handle"] = std::move(derived);
    list.push_back(std::move(row));
  }
  WriteJson(res, list);
}

void handleUnpublishedItems(PublisherService& s, const QueryParams& p, httplib::Response& res) {
  const std::string url = p.Get("url");
  if (url.empty()) return WriteError(res, 400, "url parameter required");
  auto items = s.store.GetUnpublishedItems(url, ParseLimit(p.Get("limit")));
  if (items.error) return WriteError(res, 500, items.error->message);
  ordered_json list = ordered_json::array();
  for (const store::Item& item : items.records) list.push_back(store::ToJson(item));
  WriteJson(res, list);
}

}  // namespace api
