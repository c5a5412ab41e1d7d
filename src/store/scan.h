#pragma once
// Row readers for the feed and item queries, which select the columns in
// the declared orders. A row that cannot be converted (a NULL where a value
// is required, a value that does not fit) is skipped without a report.

#include <vector>

#include "db/rows.h"
#include "store/records.h"

namespace store {

std::vector<Feed> scanFeeds(db::Rows& rows);
std::vector<Item> scanItems(db::Rows& rows);

// The seventeen item columns and twenty-five feed columns, in order.
inline constexpr const char* kItemColumns =
    "feed_url, guid, title, link, description, content, author, pub_date, discovered_at, "
    "updated_at, enclosure_url, enclosure_type, enclosure_length, image_urls, tags, "
    "published_at, published_uri";
inline constexpr const char* kFeedColumns =
    "url, type, category, title, description, language, site_url, discovered_at, "
    "last_checked_at, next_check_at, last_build_date, etag, last_modified, status, last_error, "
    "last_error_at, source_url, domain_host, domain_tld, item_count, oldest_item_date, "
    "newest_item_date, no_update, publish_status, publish_account";

}  // namespace store
