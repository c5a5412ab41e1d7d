/*
 * Uploads bytes in one XRPC call and reads the blob reference out of the answer. Publisher::Call
 * turns any status but 200 into an error, then ParseAnswer and ObjectMember narrow the body down
 * to "blob" for ParseBlobRef. The first step that fails ends the upload with its own error.
 */
#include "pds/blob.h"

#include "pds/answer.h"

namespace pds {

Result<BlobRef> ParseBlobRef(const nlohmann::json& object) {
  BlobRef blob;
  Result<std::string> type = TextMember(object, "$type");
  if (!type) return std::unexpected(type.error());
  Result<nlohmann::json> ref = ObjectMember(object, "ref");
  if (!ref) return std::unexpected(ref.error());
  Result<std::string> link = TextMember(*ref, "$link");
  if (!link) return std::unexpected(link.error());
  Result<std::string> mime_type = TextMember(object, "mimeType");
  if (!mime_type) return std::unexpected(mime_type.error());
  Result<int64_t> size = IntMember(object, "size");
  if (!size) return std::unexpected(size.error());
  blob.Type = std::move(*type);
  blob.Ref.Link = std::move(*link);
  blob.MimeType = std::move(*mime_type);
  blob.Size = *size;
  return blob;
}

Result<BlobRef> UploadBlob(const Publisher& publisher, const PDSSession& session,
                           std::string_view data, std::string_view mime_type) {
  XrpcRequest call;
  call.nsid = "com.atproto.repo.uploadBlob";
  call.content_type = std::string(mime_type);
  call.body = std::string(data);
  call.bearer = session.AccessJwt;
  Result<net::Response> answer = publisher.Call(call, "upload blob");
  if (!answer) return std::unexpected(answer.error());
  Result<nlohmann::json> object = ParseAnswer(answer->body);
  if (!object) return std::unexpected(object.error());
  // A missing or null "blob" comes back as an empty object, so the body {} gives a BlobRef with
  // empty strings and size 0, not an error.
  Result<nlohmann::json> blob = ObjectMember(*object, "blob");
  if (!blob) return std::unexpected(blob.error());
  return ParseBlobRef(*blob);
}

}  // namespace pds
