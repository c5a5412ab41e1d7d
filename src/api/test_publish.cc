#include "api/handlers.h"
#include "api/reply.h"
#include "compose/rkey.h"
#include "publish/publish_item.h"

namespace api {

void handleTestPublish(PublisherService& s, const QueryParams& p, httplib::Response& res) {
  const std::string feed_url = p.Get("feedUrl");
  const std::string guid = p.Get("guid");
  if (feed_url.empty() || guid.empty()) {
    return WriteError(res, 400, "feedUrl and guid parameters required");
  }
  const std::string handle = p.Get("handle");
  const std::string password = p.Get("password");
  if (handle.empty() || password.empty()) {
    return WriteError(res, 400, "handle and password parameters required");
  }
  const std::string host = p.Get("pds");
  auto item = s.store.GetItemByGUID(feed_url, guid);
  if (!item) return WriteError(res, 404, "item not found: " + item.error().message);

  const pds::Publisher publisher = pds::NewPublisher(host.empty() ? s.pdsHost() : host);
  auto session = pds::CreateSession(publisher, handle, password);
  if (!session) return WriteError(res, 401, "auth failed: " + session.error().message);
  auto uri = publish::PublishItem(publisher, *session, *item, s.thumbnails);
  if (!uri) return WriteError(res, 500, "publish failed: " + uri.error().message);
  (void)s.store.MarkItemPublished(*item, *uri);  // a failed mark is not reported

  const Time& key_time = item->PubDate.IsZero() ? item->DiscoveredAt : item->PubDate;
  WriteJson(res, nlohmann::json{{"feedUrl", item->FeedURL},
                                {"guid", item->GUID},
                                {"rkey", compose::GenerateRkey(item->GUID, key_time)},
                                {"status", "published"},
                                {"title", item->Title},
                                {"uri", *uri}});
}

}  // namespace api
