#pragma once
// Reading PDS answers. A successful call's body is one JSON object; members
// a call does not name are ignored, a missing (or null) member reads as
// empty, and a member of the wrong kind is an error. Errors are the JSON
// parser's own words, without a prefix.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/error.h"

namespace pds {

// body parsed as one JSON object.
Result<nlohmann::json> ParseAnswer(std::string_view body);

// Text member key of object, "" when missing or null.
Result<std::string> TextMember(const nlohmann::json& object, std::string_view key);

// Integer member key of object, 0 when missing or null.
Result<int64_t> IntMember(const nlohmann::json& object, std::string_view key);

// Object member key of object; an empty object when missing or null.
Result<nlohmann::json> ObjectMember(const nlohmann::json& object, std::string_view key);

}  // namespace pds
