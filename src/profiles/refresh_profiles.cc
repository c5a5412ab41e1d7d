/*
 * Refreshes feed accounts one after another: it logs in, uploads the site icon, then writes the
 * profile, in that order because the upload and the write both need the session. A failed query
 * ends the run with one line, while a failed login or write is logged and the loop moves on. A
 * missing icon is not reported; the profile is then written without a new avatar.
 */
#include "profiles/refresh_profiles.h"

#include "compose/text_cleanup.h"
#include "log/log.h"
#include "pds/blob.h"
#include "pds/profile.h"

namespace profiles {
namespace {

// The avatar from the feed's site icon; none when it cannot be had.
std::optional<pds::BlobRef> UploadSiteIcon(const pds::Publisher& publisher,
                                           const pds::PDSSession& session,
                                           const store::ProfileSource& feed,
                                           const favicon::FaviconFetcher& icons) {
  // Both choices are members of feed, so the reference copies nothing and lives as long as feed
  // does.
  const std::string& site = !feed.SiteURL.empty() ? feed.SiteURL : feed.SourceHost;
  if (site.empty()) return std::nullopt;
  auto icon = icons.FetchFaviconBytes(site);
  // An icon without bytes counts as none, so no empty blob is uploaded.
  if (!icon || icon->bytes.empty()) return std::nullopt;
  auto blob = pds::UploadBlob(publisher, session, icon->bytes, icon->mime_type);
  if (!blob) return std::nullopt;
  return *blob;
}

}  // namespace

std::string ProfileDisplayName(const store::ProfileSource& feed) {
  const std::string& name = feed.Title.empty() ? feed.Account : feed.Title;
  return compose::truncate(name, kDisplayNameLimit);
}

// Markup is removed before the test for emptiness, so "<p><br/></p>" also gets the fallback text.
// feed.URL must come without a scheme. The cut applies to the joined text, so a long description
// loses its end and the address stays.
std::string ProfileDescription(const store::ProfileSource& feed, const std::string& handle_domain) {
  std::string text = compose::stripHTML(feed.Description);
  if (text.empty()) text = "News feed via " + handle_domain;
  return compose::truncate("https://" + feed.URL + "\n\n" + text, kDescriptionLimit);
}

void RefreshAllProfiles(store::Store& store, const pds::Publisher& publisher,
                        const std::string& password, const favicon::FaviconFetcher& icons) {
  auto feeds = store.GetProfileSources();
  if (!feeds) {
    logging::Line("RefreshProfiles: query error: " + feeds.error().message);
    return;
  }
  for (const store::ProfileSource& feed : *feeds) {
    // The one password serves all accounts, with the account name as the login handle.
    auto session = pds::CreateSession(publisher, feed.Account, password);
    if (!session) {
      logging::Line("RefreshProfiles: login failed for " + feed.Account + ": " + session.error().message);
      continue;
    }
    auto avatar = UploadSiteIcon(publisher, *session, feed, icons);
    auto written = pds::UpdateProfile(publisher, *session, ProfileDisplayName(feed),
                                      ProfileDescription(feed, store.handle_domain()), avatar);
    if (!written) {
      logging::Line("RefreshProfiles: update failed for " + feed.Account + ": " + written.error().message);
      continue;
    }
    logging::Line("RefreshProfiles: updated " + feed.Account);
  }
}

}  // namespace profiles
