#pragma once
// Every statement over the feeds and items tables. The store reads both
// tables and writes only publish_status, publish_account, published_at and
// published_uri. Database errors are returned unchanged.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/error.h"
#include "db/database.h"
#include "store/records.h"

namespace store {

// A feed that publishes: its URL and its account handle.
struct PublishingFeed {
  std::string URL;
  std::string Account;
};

// What the profile refresh reads of a feed that has an account.
struct ProfileSource {
  std::string URL;
  std::string Title;
  std::string Description;
  std::string SiteURL;
  std::string SourceHost;
  std::string Account;
};

// A listing that failed part way keeps the records read so far.
template <class T>
struct Listing {
  std::vector<T> records;
  std::optional<Error> error;
};

class Store {
 public:
  Store(db::DB& db, std::string handle_domain) : db_(db), handle_domain_(std::move(handle_domain)) {}

  // Normalises feed_url; with status "pass" and no account, derives one
  // (possibly empty). An empty account is stored as NULL. A URL that matches
  // no feed is no error.
  Status SetPublishStatus(const std::string& feed_url, const std::string& status,
                          std::string account);
  Result<std::vector<Feed>> GetFeedsByPublishStatus(const std::string& status);
  // Feeds on "hold" with status "pass" and items, most items first.
  Result<std::vector<Feed>> GetPublishCandidates(int64_t limit);
  // Unpublished items of the feed (URL as given), oldest pub_date first.
  Listing<Item> GetUnpublishedItems(const std::string& feed_url, int64_t limit);
  // 0 together with the error on failure.
  Result<int64_t> GetUnpublishedItemCount(const std::string& feed_url);
  // "item not found" when no row matches.
  Result<Item> GetItemByGUID(const std::string& feed_url, const std::string& guid);
  // Marks by (feed_url, guid); an item without a guid is marked by its link
  // among the feed's guid-less items, since it was keyed by its link.
  Status MarkItemPublished(const Item& item, const std::string& uri);
  // Feeds with publish_status "pass" and an account.
  Result<std::vector<PublishingFeed>> GetPublishingFeeds();

  // Feeds with a non-empty account, whatever their status, in the
  // database's order. Unreadable rows are skipped.
  Result<std::vector<ProfileSource>> GetProfileSources();

  // Clears every account, unpublishes every item and puts every feed with a
  // status on "hold", three statements in that order; the first failure
  // stops the rest, and earlier changes stay.
  struct ResetCounts {
    int64_t accounts_cleared = 0;
    int64_t items_cleared = 0;
    int64_t status_reset = 0;
  };
  Result<ResetCounts> ResetAllPublishing();

  const std::string& handle_domain() const { return handle_domain_; }
  db::DB& db() { return db_; }

 private:
  db::DB& db_;
  const std::string handle_domain_;
};

}  // namespace store
