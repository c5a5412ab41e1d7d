#pragma once
// The one JSON writer of the service, for API replies and PDS request
// bodies alike:
// - <, > and & in strings are written as \u003c, \u003e, \u0026 (and U+2028,
//   U+2029 as \u2028, \u2029), so a reply is safe to embed in HTML;
// - each byte that is not valid UTF-8 is written as \ufffd;
// - objects of nlohmann::json come out with keys in byte order, objects of
//   ordered_json in insertion order;
// - the output is compact, with no trailing newline.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace text {

std::string WriteJson(const nlohmann::json& value);
std::string WriteJson(const nlohmann::ordered_json& value);

// Appends s as a quoted JSON string.
void AppendJsonString(std::string& out, std::string_view s);

}  // namespace text
