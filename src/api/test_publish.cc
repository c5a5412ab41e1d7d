/*
 * Publishes one stored item on request, under the account given in the query, and answers with a
 * JSON summary. The handler checks its parameters, loads the item, logs in, creates the record and
 * then marks the item. A failure before the mark ends the request with its own status code, so no
 * record is created without a login.
 */
#include "api/handlers.h"
#include "api/reply.h"
#include "compose/compose_post.h"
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
  // Looks the item up by the feed URL as stored, without a scheme; the same URL with a scheme in
  // front ends in the 404.
  auto item = s.store.GetItemByGUID(feed_url, guid);
  if (!item) return WriteError(res, 404, "item not found: " + item.error().message);

  const pds::Publisher publisher = RequestPublisher(s, p);
  auto session = pds::CreateSession(publisher, handle, password);
  if (!session) return WriteError(res, 401, "auth failed: " + session.error().message);
  auto uri = publish::PublishItem(publisher, *session, *item, s.thumbnails);
  if (!uri) return WriteError(res, 500, "publish failed: " + uri.error().message);
  (void)s.store.MarkItemPublished(*item, *uri);  // a failed mark is not reported

  // The key is worked out again from the item's fields; it does not depend on the current time, so
  // it can be rebuilt after the publish.
  WriteJson(res, nlohmann::json{{"feedUrl", item->FeedURL},
                                {"guid", item->GUID},
                                {"rkey", compose::RecordKey(publish::ToItemFields(*item))},
                                {"status", "published"},
                                {"title", item->Title},
                                {"uri", *uri}});
}

}  // namespace api
