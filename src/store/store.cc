/*
 * Runs the SQL behind feed publishing and turns the results into records. Values that vary go in
 * as bound parameters, never as part of the statement text. Queries for whole feeds or items share
 * a SELECT prefix and hand their rows to scanFeeds or scanItems, while the two narrower feed
 * listings read their columns by position. An item moves from the unpublished listing to
 * MarkItemPublished, which sets the published_at that the listing and the count filter on.
 */
#include "store/store.h"

#include "handle/derive.h"
#include "handle/normalize.h"
#include "store/scan.h"

namespace store {
namespace {

// The column list comes from the same header as the scan functions, which read by position, so the
// order must not be changed here. The trailing space lets callers append a WHERE clause directly.
const std::string kSelectFeeds = std::string("SELECT ") + kFeedColumns + " FROM feeds ";
const std::string kSelectItems = std::string("SELECT ") + kItemColumns + " FROM items ";

}  // namespace

Status Store::SetPublishStatus(const std::string& feed_url, const std::string& status,
                               std::string account) {
  const std::string url = handle::NormalizeURL(feed_url);
  // The handle is derived from the normalised URL, so different spellings of one feed get the same
  // account. With any other status an empty account stays empty, and the update then clears the
  // stored one.
  if (status == "pass" && account.empty()) {
    account = handle::DeriveHandleFromFeed(url, handle_domain_);
  }
  auto r = db_.Exec("UPDATE feeds SET publish_status = $1, publish_account = $2 WHERE url = $3",
                    {status, NullableString(account), url});
  if (!r) return std::unexpected(r.error());
  return Ok();
}

Result<std::vector<Feed>> Store::GetFeedsByPublishStatus(const std::string& status) {
  auto rows = db_.Query(kSelectFeeds + "WHERE publish_status = $1", {status});
  if (!rows) return std::unexpected(rows.error());
  return scanFeeds(*rows);
}

// A NULL item_count fails the comparison and keeps the feed out. A limit of 0 gives an empty list,
// and a negative one is rejected by the database.
Result<std::vector<Feed>> Store::GetPublishCandidates(int64_t limit) {
  auto rows = db_.Query(kSelectFeeds +
                            "WHERE publish_status = 'hold' AND item_count > 0 AND status = 'pass' "
                            "ORDER BY item_count DESC LIMIT $1",
                        {std::to_string(limit)});
  if (!rows) return std::unexpected(rows.error());
  return scanFeeds(*rows);
}

// PostgreSQL sorts NULLs last in ascending order, so items without a pub_date come after all dated
// ones.
Listing<Item> Store::GetUnpublishedItems(const std::string& feed_url, int64_t limit) {
  auto rows = db_.Query(
      kSelectItems + "WHERE feed_url = $1 AND published_at IS NULL ORDER BY pub_date ASC LIMIT $2",
      {feed_url, std::to_string(limit)});
  if (!rows) return {{}, rows.error()};
  return {scanItems(*rows), std::nullopt};
}

// Counts rows in the database, including those scanItems would skip, so the number can be higher
// than the length of the listing.
Result<int64_t> Store::GetUnpublishedItemCount(const std::string& feed_url) {
  auto row = db_.QueryRow("SELECT COUNT(*) FROM items WHERE feed_url = $1 AND published_at IS NULL",
                          {feed_url});
  if (!row) return std::unexpected(row.error());
  auto n = row->Int(0);
  if (!n) return std::unexpected(n.error());
  return n->value_or(0);
}

Result<Item> Store::GetItemByGUID(const std::string& feed_url, const std::string& guid) {
  auto rows = db_.Query(kSelectItems + "WHERE feed_url = $1 AND guid = $2", {feed_url, guid});
  if (!rows) return std::unexpected(rows.error());
  std::vector<Item> items = scanItems(*rows);
  // A row that matched but could not be converted was skipped by scanItems, so it ends here too.
  if (items.empty()) return Fail("item not found");
  return std::move(items.front());
}

// scanItems reads a NULL guid as an empty GUID, so an empty one here can stand for either, and the
// second statement accepts both. The row count is not looked at: an item that matches no row still
// gives Ok.
Status Store::MarkItemPublished(const Item& item, const std::string& uri) {
  Result<int64_t> r;
  if (!item.GUID.empty()) {
    r = db_.Exec("UPDATE items SET published_at = NOW(), published_uri = $1 "
                 "WHERE feed_url = $2 AND guid = $3",
                 {uri, item.FeedURL, item.GUID});
  } else {
    r = db_.Exec("UPDATE items SET published_at = NOW(), published_uri = $1 "
                 "WHERE feed_url = $2 AND link = $3 AND (guid IS NULL OR guid = '')",
                 {uri, item.FeedURL, item.Link});
  }
  if (!r) return std::unexpected(r.error());
  return Ok();
}

Result<std::vector<ProfileSource>> Store::GetProfileSources() {
  auto rows = db_.Query(
      "SELECT url, title, description, site_url, domain_host as source_host, publish_account "
      "FROM feeds WHERE publish_account IS NOT NULL AND publish_account <> ''",
      {});
  if (!rows) return std::unexpected(rows.error());
  std::vector<ProfileSource> out;
  while (rows->Next()) {
    // Declared inside the loop so that no value carries over from the row before.
    std::optional<std::string> cols[6];
    bool ok = true;
    for (int c = 0; c < 6; ++c) {
      auto v = rows->Text(c);
      if (!v) ok = false;
      else cols[c] = *v;
    }
    // url and publish_account are the row's identity; without them it is unreadable.
    if (!ok || !cols[0] || !cols[5]) continue;
    // Fields are filled by position, so the SELECT list, the column indexes and the order of
    // ProfileSource must change together. A NULL title, description, site or host becomes an empty
    // string.
    out.push_back({*cols[0], StringValue(cols[1]), StringValue(cols[2]), StringValue(cols[3]),
                   StringValue(cols[4]), *cols[5]});
  }
  return out;
}

// published_uri is left in place, so a reset item still shows where it was last posted. If a later
// statement fails, the counts gathered so far are not returned.
Result<Store::ResetCounts> Store::ResetAllPublishing() {
  ResetCounts counts;
  auto accounts =
      db_.Exec("UPDATE feeds SET publish_account = NULL WHERE publish_account IS NOT NULL", {});
  if (!accounts) return std::unexpected(accounts.error());
  counts.accounts_cleared = *accounts;
  auto items = db_.Exec("UPDATE items SET published_at = NULL WHERE published_at IS NOT NULL", {});
  if (!items) return std::unexpected(items.error());
  counts.items_cleared = *items;
  // Feeds already on "hold" match as well, so status_reset counts every feed with a status, not
  // just those that changed.
  auto status =
      db_.Exec("UPDATE feeds SET publish_status = 'hold' WHERE publish_status IS NOT NULL", {});
  if (!status) return std::unexpected(status.error());
  counts.status_reset = *status;
  return counts;
}

Result<std::vector<PublishingFeed>> Store::GetPublishingFeeds() {
  auto rows = db_.Query(
      "SELECT url, publish_account FROM feeds "
      "WHERE publish_status = 'pass' AND publish_account IS NOT NULL",
      {});
  if (!rows) return std::unexpected(rows.error());
  std::vector<PublishingFeed> out;
  while (rows->Next()) {
    auto url = rows->Text(0);
    auto account = rows->Text(1);
    // The outer check catches a value that could not be read, the inner one a NULL; either skips
    // the row.
    if (!url || !account || !url->has_value() || !account->has_value()) continue;
    out.push_back({**url, **account});
  }
  return out;
}

}  // namespace store
