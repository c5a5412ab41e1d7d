#pragma once
// The publish loop: a run at once and then one per 5-minute tick, for the
// life of the process. A run posts up to 5 of the oldest unpublished items
// of every feed that publishes, logging into each feed's account with the
// one feed-account password, and marks each posted item. Progress and every
// failure are single lines on standard output; nothing stops the loop and
// nothing is carried from one run to the next.

#include <chrono>
#include <cstdint>
#include <string>

#include "pds/publisher.h"
#include "publish/publish_item.h"
#include "publish/service.h"
#include "publish/ticker.h"
#include "store/store.h"

namespace publish {

inline constexpr int64_t kItemsPerRun = 5;

struct LoopTiming {
  Clock::duration period = std::chrono::minutes(5);
  // After each published item, marked or not: spaces the service's posts.
  Clock::duration pause = std::chrono::milliseconds(1100);
  TimeSource time;
};

class PublishLoop {
 public:
  // Keeps references to store and publisher.
  PublishLoop(store::Store& store, const pds::Publisher& publisher, std::string feed_password,
              ThumbnailUploader thumbnail, LoopTiming timing = {});

  // Runs on the ticker's grid (runs never overlap) and never returns.
  [[noreturn]] void StartPublishLoop();

  // One run over every feed with status "pass" and an account, in the
  // order the store lists them.
  void publishPendingItems();

  // One feed's share of a run: no login when nothing is pending.
  void publishFeedItems(const std::string& feedURL, const std::string& account);

 private:
  store::Store& store_;
  const pds::Publisher& publisher_;
  const std::string feed_password_;
  const ThumbnailUploader thumbnail_;
  const LoopTiming timing_;
};

// The service's loop, on its publisher, feed password and thumbnails with
// the fixed timing; never returns.
[[noreturn]] void StartPublishLoop(PublisherService& service);

}  // namespace publish
