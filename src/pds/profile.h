#pragma once
// The account's profile record (app.bsky.actor.profile, key "self").

#include <optional>
#include <string_view>

#include "common/error.h"
#include "pds/blob_ref.h"
#include "pds/publisher.h"

namespace pds {

// Sets the profile's display name, description and avatar, keeping every
// other member the record holds. Reads the record (getRecord), overlays the
// non-empty arguments, and writes it back (putRecord) with "swapRecord" set
// to the CID read, so the write applies only to that version. A read that
// fails in any way is not reported: a fresh record holding only "$type" and
// the arguments is written, without "swapRecord". Fails with
// "update profile failed: <status text> - <body>" when the write gets any
// status but 200; a pds_host that cannot form a request fails before
// anything is sent.
Status UpdateProfile(const Publisher& publisher, const PDSSession& session,
                     std::string_view display_name, std::string_view description,
                     const std::optional<BlobRef>& avatar);

}  // namespace pds
