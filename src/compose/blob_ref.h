#pragma once
// A reference to an uploaded blob, carried exactly as the PDS's uploadBlob
// answer gave it and written back inside records (a card's thumbnail, a
// profile's avatar). Its values are never made up or interpreted here.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

struct Link {
  std::string link;  // "$link": the blob's CID
};

struct BlobRef {
  std::string type;       // "$type"
  Link ref;               // "ref"
  std::string mime_type;  // "mimeType"
  int64_t size = 0;       // "size"
};

// The written form: all four members, in this order, also when empty.
inline nlohmann::ordered_json BlobRefToJson(const BlobRef& blob) {
  nlohmann::ordered_json ref;
  ref["$link"] = blob.ref.link;
  nlohmann::ordered_json out;
  out["$type"] = blob.type;
  out["ref"] = std::move(ref);
  out["mimeType"] = blob.mime_type;
  out["size"] = blob.size;
  return out;
}
