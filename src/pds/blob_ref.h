#pragma once
// The reference to an uploaded blob, as the PDS returned it. Records carry
// it back unchanged (a link card's "thumb", a profile's "avatar"); nothing
// here makes one up or interprets its values.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace pds {

// Content reference inside a BlobRef. JSON: {"$link": <CID>}.
struct Link {
  std::string Link;  // "$link"
};

struct BlobRef {
  std::string Type;       // "$type"
  Link Ref;               // "ref"
  std::string MimeType;   // "mimeType"
  int64_t Size = 0;       // "size", bytes
};

// The JSON form: all four members, always, in this order, "ref" always with
// its "$link", empty values included.
inline nlohmann::ordered_json BlobRefJson(const BlobRef& blob) {
  nlohmann::ordered_json ref = nlohmann::ordered_json::object();
  ref["$link"] = blob.Ref.Link;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["$type"] = blob.Type;
  out["ref"] = std::move(ref);
  out["mimeType"] = blob.MimeType;
  out["size"] = blob.Size;
  return out;
}

}  // namespace pds
