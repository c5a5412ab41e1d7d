/*
 * Turns an answer's body into a JSON object and reads typed members out of it, returning failures
 * as values. ParseAnswer makes sure of the outer object that the member readers then look into.
 * Each reader goes through Member, which folds null into missing, and checks the kind before it
 * converts.
 */
#include "pds/answer.h"

#include <limits>

namespace pds {
namespace {

std::unexpected<Error> WrongKind(std::string_view key, const nlohmann::json& value,
                                 std::string_view want) {
  return Fail("json: member \"" + std::string(key) + "\" is " + value.type_name() + ", not " +
              std::string(want));
}

// The member key of object, or nullptr when it is missing or null.
const nlohmann::json* Member(const nlohmann::json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

Result<nlohmann::json> ParseAnswer(std::string_view body) {
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return Fail(e.what());
  }
  if (!value.is_object()) {
    return Fail(std::string("json: answer is ") + value.type_name() + ", not object");
  }
  return value;
}

Result<std::string> TextMember(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* v = Member(object, key);
  if (v == nullptr) return "";
  if (!v->is_string()) return WrongKind(key, *v, "string");
  return v->get<std::string>();
}

Result<int64_t> IntMember(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* v = Member(object, key);
  if (v == nullptr) return 0;
  // is_number_integer is also true for unsigned values, hence the second test. The parser stores
  // non-negative integers as unsigned, so -3 is taken here and 48213 below. 9223372036854775807
  // still fits; one more would not survive the cast, so it ends in the error, as does 1.5.
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<int64_t>();
  if (v->is_number_unsigned() &&
      v->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return static_cast<int64_t>(v->get<uint64_t>());
  }
  return WrongKind(key, *v, "64-bit integer");
}

Result<nlohmann::json> ObjectMember(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* v = Member(object, key);
  if (v == nullptr) return nlohmann::json::object();
  if (!v->is_object()) return WrongKind(key, *v, "object");
  return *v;
}

}  // namespace pds
