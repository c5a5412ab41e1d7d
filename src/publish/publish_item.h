#pragma once
// One stored item as one app.bsky.feed.post record in the feed account's
// repository, sent with com.atproto.repo.createRecord.

#include <functional>
#include <optional>
#include <string>

#include "common/error.h"
#include "compose/compose_post.h"
#include "pds/blob_ref.h"
#include "pds/publisher.h"
#include "store/records.h"

namespace publish {

// Fetches one image and uploads it as a blob into session's repository;
// nullopt on any failure (the card then goes without a thumbnail). An
// empty function means no thumbnails at all.
using ThumbnailUploader = std::function<std::optional<pds::BlobRef>(
    const pds::Publisher& publisher, const pds::PDSSession& session, const std::string& image_url)>;

// The fields of item that a post is made from.
compose::ItemFields ToItemFields(const store::Item& item);

// Composes item's post and creates it in session's repository under the key
// derived from the item; returns the record's at:// URI ("" when a 200
// answer has none). Fails with "item has no GUID or link, cannot publish"
// before anything is sent, with the transport's error unchanged, with the
// JSON parser's error for a 200 answer that is no JSON object, and with
// "create record failed: <status text> - <body>" on any other status.
//
// Publishing is idempotent: when createRecord gets a status other than 200,
// the key is looked up with getRecord, and a record found there (an earlier
// run posted it but did not mark it) gives its URI as the result. The key is
// derived from the item, so that record is this item's post.
Result<std::string> PublishItem(const pds::Publisher& publisher, const pds::PDSSession& session,
                                const store::Item& item, const ThumbnailUploader& thumbnail = {});

}  // namespace publish
