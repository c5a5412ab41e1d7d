#include "pds/profile.h"

#include "pds/answer.h"
#include "text/json_write.h"
#include "text/percent.h"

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

// The record as read, with keys in byte order at every depth.
nlohmann::ordered_json Sorted(const nlohmann::json& v) {
  if (v.is_object()) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = Sorted(it.value());
    return out;
  }
  if (v.is_array()) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& element : v) out.push_back(Sorted(element));
    return out;
  }
  switch (v.type()) {
    case nlohmann::json::value_t::string: return v.get<std::string>();
    case nlohmann::json::value_t::boolean: return v.get<bool>();
    case nlohmann::json::value_t::number_integer: return v.get<int64_t>();
    case nlohmann::json::value_t::number_unsigned: return v.get<uint64_t>();
    case nlohmann::json::value_t::number_float: return v.get<double>();
    default: return nullptr;
  }
}

}  // namespace

Status UpdateProfile(const Publisher& publisher, const PDSSession& session,
                     std::string_view display_name, std::string_view description,
                     const std::optional<BlobRef>& avatar) {
  XrpcRequest read;
  read.http_method = "GET";
  read.nsid = "com.atproto.repo.getRecord";
  read.query = "repo=" + text::PercentEncode(session.DID) + "&collection=" + kCollection + "&rkey=self";
  read.bearer = session.AccessJwt;
  if (Result<net::Request> built = publisher.Build(read); !built) {
    return std::unexpected(built.error());
  }

  CurrentProfile current{{{"$type", kCollection}}, ""};
  Result<net::Response> answer = publisher.Send(read);
  if (answer && answer->status == 200) {
    if (std::optional<CurrentProfile> parsed = ParseCurrent(answer->body)) current = std::move(*parsed);
  }

  nlohmann::json& record = current.record;
  if (!display_name.empty()) record["displayName"] = display_name;
  if (!description.empty()) record["description"] = description;
  if (avatar) record["avatar"] = nullptr;  // holds the key's place in the order
  nlohmann::ordered_json written = Sorted(record);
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
