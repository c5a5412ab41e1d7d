/*
 * Makes invite codes and accounts on a PDS and writes follow records, with one JSON POST per
 * operation sent through the caller's Publisher. A failed call returns its error at once, so a
 * body is parsed only after success. FollowAsDirectory chains two operations: it logs in with the
 * environment's credentials and hands the new session to FollowAccount, which takes the repo and
 * bearer token from it. No session is kept between calls.
 */
#include "pds/accounts.h"

#include <nlohmann/json.hpp>

#include "common/time.h"
#include "config/settings.h"
#include "pds/answer.h"
#include "text/json_write.h"

namespace pds {
namespace {

constexpr char kFollowCollection[] = "app.bsky.graph.follow";

}  // namespace

Result<std::string> CreateInviteCode(const Publisher& publisher, std::string_view admin_password,
                                     int use_count) {
  nlohmann::json body = {{"useCount", use_count}};
  XrpcRequest call = PostJson("com.atproto.server.createInviteCode", text::WriteJson(body));
  call.basic_auth = net::BasicAuth{"admin", std::string(admin_password)};
  Result<net::Response> answer = publisher.Call(call, "create invite");
  if (!answer) return std::unexpected(answer.error());
  Result<nlohmann::json> object = ParseAnswer(answer->body);
  if (!object) return std::unexpected(object.error());
  // An absent or null "code" gives "" and still counts as success, while a number such as 7 is an
  // error.
  return TextMember(*object, "code");
}

Result<PDSSession> CreateAccount(const Publisher& publisher, std::string_view handle,
                                 std::string_view email, std::string_view password,
                                 std::string_view invite_code) {
  nlohmann::json body = {{"handle", handle}, {"email", email}, {"password", password}};
  if (!invite_code.empty()) body["inviteCode"] = invite_code;
  Result<net::Response> answer = publisher.Call(
      PostJson("com.atproto.server.createAccount", text::WriteJson(body)), "create account");
  if (!answer) return std::unexpected(answer.error());
  return ParseSession(answer->body);
}

Status FollowAccount(const Publisher& publisher, const PDSSession& session,
                     std::string_view target_did) {
  nlohmann::json record = {{"$type", kFollowCollection},
                           {"subject", target_did},
                           {"createdAt", FormatRFC3339(Time::Now())}};
  // The record goes into the follower's own repo, so "repo" is session.DID, while the followed
  // account appears only as the record's subject.
  nlohmann::json body = {
      {"repo", session.DID}, {"collection", kFollowCollection}, {"record", std::move(record)}};
  XrpcRequest call = PostJson("com.atproto.repo.createRecord", text::WriteJson(body));
  call.bearer = session.AccessJwt;
  Result<net::Response> answer = publisher.Call(call, "follow");
  if (!answer) return std::unexpected(answer.error());
  // A success answer is dropped unread, so the new record's uri never reaches the caller.
  return Ok();
}

Status FollowAsDirectory(const Publisher& publisher, std::string_view target_did) {
  // Read at every call, so a changed environment applies to the next account.
  std::string handle = config::GetEnvOrDefault("DIRECTORY_HANDLE", "");
  std::string password = config::GetEnvOrDefault("DIRECTORY_PASSWORD", "");
  if (handle.empty() || password.empty()) return Ok();
  Result<PDSSession> session = CreateSession(publisher, handle, password);
  if (!session) return Wrap("directory login failed: ", session.error());
  return FollowAccount(publisher, *session, target_did);
}

}  // namespace pds
