#include "api/handlers.h"
#include "api/reply.h"
#include "log/log.h"
#include "pds/accounts.h"
#include "pds/blob.h"
#include "pds/profile.h"
#include "profiles/refresh_profiles.h"

namespace api {

pds::Publisher RequestPublisher(const PublisherService& s, const QueryParams& p) {
  std::string host = p.Get("pds");
  return pds::NewPublisher(host.empty() ? s.pdsHost() : host);
}

void handleCreateAccount(PublisherService& s, const QueryParams& p, httplib::Response& res) {
  const std::string handle = p.Get("handle");
  const std::string password = p.Get("password");
  if (handle.empty() || password.empty()) {
    return WriteError(res, 400, "handle and password parameters required");
  }
  const pds::Publisher publisher = RequestPublisher(s, p);
  std::string email = p.Get("email");
  if (email.empty()) email = handle + "@" + s.settings.handle_domain;

  std::string invite = p.Get("inviteCode");
  const std::string admin_password = p.Get("pdsAdminPassword");
  if (!admin_password.empty() && invite.empty()) {
    auto code = pds::CreateInviteCode(publisher, admin_password, 1);
    if (!code) return WriteError(res, 500, "create invite failed: " + code.error().message);
    invite = *code;
  }
  auto session = pds::CreateAccount(publisher, handle, email, password, invite);
  if (!session) return WriteError(res, 500, "create account failed: " + session.error().message);

  if (auto followed = pds::FollowAsDirectory(publisher, session->DID); !followed) {
    logging::Line("API: directory follow failed for " + handle + ": " + followed.error().message);
  }
  WriteJson(res, nlohmann::json{{"did", session->DID}, {"handle", session->Handle}, {"status", "created"}});
}

void handleUpdateProfile(PublisherService& s, const QueryParams& p, httplib::Response& res) {
  const std::string handle = p.Get("handle");
  const std::string password = p.Get("password");
  if (handle.empty() || password.empty()) {
    return WriteError(res, 400, "handle and password parameters required");
  }
  const pds::Publisher publisher = RequestPublisher(s, p);
  auto session = pds::CreateSession(publisher, handle, password);
  if (!session) return WriteError(res, 401, "auth failed: " + session.error().message);

  std::optional<pds::BlobRef> avatar;
  const std::string favicon_url = p.Get("faviconUrl");
  if (!favicon_url.empty()) {
    auto icon = s.icons.FetchFaviconBytes(favicon_url);
    if (!icon) return WriteError(res, 400, "fetch favicon failed: " + icon.error().message);
    auto blob = pds::UploadBlob(publisher, *session, icon->bytes, icon->mime_type);
    if (!blob) return WriteError(res, 500, "upload favicon failed: " + blob.error().message);
    avatar = *blob;
  }
  const std::string display_name = p.Get("displayName");
  if (auto written = pds::UpdateProfile(publisher, *session, display_name, p.Get("description"), avatar);
      !written) {
    return WriteError(res, 500, "update profile failed: " + written.error().message);
  }
  WriteJson(res, nlohmann::json{{"displayName", display_name},
                                {"handle", handle},
                                {"hasAvatar", avatar.has_value()},
                                {"status", "updated"}});
}

void handleRefreshProfiles(PublisherService& s, const QueryParams& p, httplib::Response& res) {
  const std::string password = p.Get("password");
  if (password.empty()) return WriteError(res, 400, "password parameter required");
  const pds::Publisher publisher = RequestPublisher(s, p);
  profiles::RefreshAllProfiles(s.store, publisher, password, s.icons);
  WriteJson(res, nlohmann::ordered_json{{"message", "profiles refreshed"}, {"success", true}});
}

}  // namespace api
