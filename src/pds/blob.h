#pragma once
// Blob upload (com.atproto.repo.uploadBlob).

#include <string_view>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "pds/blob_ref.h"
#include "pds/publisher.h"

namespace pds {

// A BlobRef from its JSON object: missing members stay empty or zero,
// others are dropped.
Result<BlobRef> ParseBlobRef(const nlohmann::json& object);

// Stores data on the PDS as it is, sent with mime_type as its Content-Type
// unchecked, and returns the answer's "blob". No size or type limit applies
// here. Fails with "upload blob failed: <status text> - <body>" on any
// status but 200.
Result<BlobRef> UploadBlob(const Publisher& publisher, const PDSSession& session,
                           std::string_view data, std::string_view mime_type);

}  // namespace pds
