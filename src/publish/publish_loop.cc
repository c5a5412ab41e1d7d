/*
 * Publishes pending feed items through three nested steps: an endless loop starts a run, a run
 * passes the listed feeds one by one to publishFeedItems, and that step posts and marks the feed's
 * items in turn. A failure ends just the step it happens in: a failed feed query costs the run, a
 * failed login the feed, a failed post the item. Progress lives in the store, so an item left
 * unmarked is offered again in a later run.
 */
#include "publish/publish_loop.h"

#include <vector>

#include "log/log.h"

namespace publish {

PublishLoop::PublishLoop(store::Store& store, const pds::Publisher& publisher,
                         std::string feed_password, ThumbnailUploader thumbnail, LoopTiming timing)
    : store_(store),
      publisher_(publisher),
      feed_password_(std::move(feed_password)),
      thumbnail_(std::move(thumbnail)),
      timing_(std::move(timing)) {}

void PublishLoop::StartPublishLoop() {
  // Built before the first run, so that run's own time counts on the grid: if it takes 7 minutes,
  // the second run starts at minute 7 and a short one leaves the third for minute 10.
  Ticker ticker(timing_.period, timing_.time);
  publishPendingItems();
  for (;;) {
    ticker.Wait();
    publishPendingItems();
  }
}

void PublishLoop::publishPendingItems() {
  Result<std::vector<store::PublishingFeed>> feeds = store_.GetPublishingFeeds();
  if (!feeds) {
    logging::Line("Publish loop: query error: " + feeds.error().message);
    return;
  }
  if (feeds->empty()) return;
  logging::Line("Publish loop: checking " + std::to_string(feeds->size()) + " feeds");
  for (const store::PublishingFeed& feed : *feeds) publishFeedItems(feed.URL, feed.Account);
}

void PublishLoop::publishFeedItems(const std::string& feedURL, const std::string& account) {
  store::Listing<store::Item> items = store_.GetUnpublishedItems(feedURL, kItemsPerRun);
  if (items.error || items.records.empty()) return;

  Result<pds::PDSSession> session = pds::CreateSession(publisher_, account, feed_password_);
  if (!session) {
    logging::Line("Publish: auth failed for " + account + ": " + session.error().message);
    return;
  }
  for (const store::Item& item : items.records) {
    Result<std::string> uri = PublishItem(publisher_, *session, item, thumbnail_);
    if (!uri) {
      logging::Line("Publish: failed to publish " + item.GUID + ": " + uri.error().message);
      continue;
    }
    // A failed mark is logged and still falls through to the pause; a failed post has already
    // skipped it.
    if (Status marked = store_.MarkItemPublished(item, *uri); !marked) {
      logging::Line("Publish: failed to mark published " + item.GUID + ": " +
                    marked.error().message);
    }
    timing_.time.sleep(timing_.pause);
  }
}

void StartPublishLoop(PublisherService& service) {
  PublishLoop loop(service.store, service.publisher, service.feedPassword(), service.thumbnails);
  loop.StartPublishLoop();
}

}  // namespace publish
