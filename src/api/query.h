#pragma once
// Query-string parameters. Pairs are split at "&", keys from values at the
// first "="; both are percent-decoded with "+" as a blank. A pair that
// cannot be decoded is dropped; for a repeated key the first value counts.
// An absent parameter and an empty one are the same.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace api {

class QueryParams {
 public:
  static QueryParams Parse(std::string_view raw_query);
  // The query part of a request target ("/path?query").
  static QueryParams FromTarget(std::string_view target);

  // The value, or "" when absent.
  std::string Get(const std::string& key) const;

 private:
  std::map<std::string, std::string> values_;
};

// Decodes %XX escapes and "+"; std::nullopt on a malformed escape.
std::optional<std::string> QueryUnescape(std::string_view s);

// The limit parameter: 50 unless the text starts (after blanks) with an
// optionally signed decimal integer that fits 64 bits; at most 200; no lower
// bound.
int64_t ParseLimit(const std::string& value);

}  // namespace api
