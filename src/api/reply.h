#pragma once
// The two reply forms of the admin API.

#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace api {

// Status 200, Content-Type "application/json", the JSON value and "\n".
void WriteJson(httplib::Response& res, const nlohmann::json& value);
void WriteJson(httplib::Response& res, const nlohmann::ordered_json& value);

// The given status, "text/plain; charset=utf-8", "X-Content-Type-Options:
// nosniff", and the message followed by "\n".
void WriteError(httplib::Response& res, int status, const std::string& message);

}  // namespace api
