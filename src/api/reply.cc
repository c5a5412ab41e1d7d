/*
 * Fills in responses for both JSON types and for plain-text errors, with a newline closing every
 * body. The JSON overloads share one template, so they differ only in key order.
 */
#include "api/reply.h"

#include "text/json_write.h"

namespace api {
namespace {

template <class Json>
void WriteJsonBody(httplib::Response& res, const Json& value) {
  res.status = 200;
  std::string body = text::WriteJson(value);
  body.push_back('\n');
  res.set_content(std::move(body), "application/json");
}

}  // namespace

void WriteJson(httplib::Response& res, const nlohmann::json& value) { WriteJsonBody(res, value); }

void WriteJson(httplib::Response& res, const nlohmann::ordered_json& value) {
  WriteJsonBody(res, value);
}

void WriteError(httplib::Response& res, int status, const std::string& message) {
  // A length set earlier would not match the message that becomes the body below.
  res.headers.erase("Content-Length");
  res.status = status;
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(message + "\n", "text/plain; charset=utf-8");
}

}  // namespace api
