#pragma once
// A link card's thumbnail: one image fetched from the web, fitted into the
// blob size the PDS takes, and uploaded into the feed account's repository.
// Every failure gives no result and nothing is reported: a post never waits
// on its thumbnail.

#include <cstdint>
#include <optional>
#include <string>

#include "net/http_client.h"
#include "pds/blob_ref.h"
#include "pds/publisher.h"

namespace images {

struct ImageUploadResult {
  pds::BlobRef Blob;
  int64_t Width = 1;   // of what was uploaded; 1 when its header was unreadable
  int64_t Height = 1;
};

// The MIME type of an answer: its Content-Type as received, else guessed
// from the end of the lower-cased URL (".png", ".gif", ".webp", else JPEG).
std::string ImageMimeType(const std::string& content_type, const std::string& url);

// The client for image requests: the PDS client's time-out, the body cut at
// the read limit.
net::HttpClient ImageClient(const pds::Publisher& publisher);

std::optional<ImageUploadResult> fetchAndUploadImageWithDimensions(
    const pds::Publisher& publisher, const pds::PDSSession& session, const std::string& imageURL);

std::optional<pds::BlobRef> fetchAndUploadImage(const pds::Publisher& publisher,
                                                const pds::PDSSession& session,
                                                const std::string& imageURL);

}  // namespace images
