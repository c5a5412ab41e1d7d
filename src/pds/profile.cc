#include "pds/profile.h"

#include "pds/answer.h"
#include "text/json_write.h"

namespace pds {
namespace {

constexpr char kCollection[] = "app.bsky.actor.profile";

struct CurrentProfile {
  nlohmann::json record;
  std::string cid;
};

// The record and CID of a getRecord answer, or nothing when the body is not
// one: the caller then starts from a fresh record.
std::optional<CurrentProfile> ParseCurrent(std::string_view body) {
  Result<nlohmann::json> object = ParseAnswer(body);
  if (!object) return std::nullopt;
  auto value = object->find("value");
  if (value == object->end() || !value->is_object()) return std::nullopt;
  Result<std::string> cid = TextMember(*object, "cid");
  if (!cid) return std::nullopt;
  return CurrentProfile{*value, std::move(*cid)};
}

}  // namespace

Status UpdateProfile(const Publisher& publisher, const PDSSession& session,
                     std::string_view display_name, std::string_view description,
                     const std::optional<BlobRef>& avatar) {
  Result<net::Request> built = publisher.Build(GetRecord(session, kCollection, "self"));
  if (!built) return std::unexpected(built.error());

  CurrentProfile current{{{"$type", kCollection}}, ""};
  Result<net::Response> answer = publisher.http_client().Do(*built);
  if (answer && answer->status == 200) {
    if (std::optional<CurrentProfile> parsed = ParseCurrent(answer->body)) current = std::move(*parsed);
  }

  nlohmann::json& record = current.record;
  if (!display_name.empty()) record["displayName"] = display_name;
  if (!description.empty()) record["description"] = description;
  if (avatar) record["avatar"] = nullptr;  // holds the key's place in the order
  // Converted from the key-sorted record, so members go out in byte order.
  nlohmann::ordered_json written = record;
  if (avatar) written["avatar"] = BlobRefJson(*avatar);

  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["collection"] = kCollection;
  body["record"] = std::move(written);
  body["repo"] = session.DID;
  body["rkey"] = "self";
  if (!current.cid.empty()) body["swapRecord"] = current.cid;

  XrpcRequest write = PostJson("com.atproto.repo.putRecord", text::WriteJson(body));
  write.bearer = session.AccessJwt;
  Result<net::Response> written_answer = publisher.Call(write, "update profile");
  if (!written_answer) return std::unexpected(written_answer.error());
  return Ok();
}

}  // namespace pds
