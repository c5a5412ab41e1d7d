#pragma once
// Rewrites the profile of every feed account from what the feeds table
// knows: the title as display name, the feed address and its description as
// the profile description, the site's icon as avatar. Each account's
// outcome is one line on standard output; one account's failure never stops
// the others.

#include <string>

#include "favicon/favicon_fetch.h"
#include "pds/publisher.h"
#include "store/store.h"

namespace profiles {

inline constexpr size_t kDisplayNameLimit = 64;   // bytes
inline constexpr size_t kDescriptionLimit = 256;  // bytes

// The display name and description written for a feed.
std::string ProfileDisplayName(const store::ProfileSource& feed);
std::string ProfileDescription(const store::ProfileSource& feed, const std::string& handle_domain);

// Logs into each account with password on publisher's PDS and writes its
// profile; the icon comes from site_url, else the site's host.
void RefreshAllProfiles(store::Store& store, const pds::Publisher& publisher,
                        const std::string& password, const favicon::FaviconFetcher& icons);

}  // namespace profiles
