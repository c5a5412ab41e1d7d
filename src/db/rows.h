#pragma once
// The rows of one query, read in order. Values arrive in PostgreSQL's binary
// form, so reading never depends on the server's DateStyle or TimeZone.
// Each getter reports a value that does not fit its target as an error for
// that column alone; the caller decides whether to skip the row.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/time.h"

struct pg_result;

namespace db {

class Rows {
 public:
  Rows() = default;
  explicit Rows(pg_result* result);  // takes ownership
  Rows(Rows&&) noexcept = default;
  Rows& operator=(Rows&&) noexcept = default;

  // Moves to the next row; false after the last one.
  bool Next();
  int Columns() const;

  bool IsNull(int col) const;
  // NULL gives std::nullopt; a value of another kind gives an error.
  // Text takes text-like columns (text, varchar, char, name, json, jsonb).
  Result<std::optional<std::string>> Text(int col) const;
  // Integer columns of 2, 4 or 8 bytes.
  Result<std::optional<int64_t>> Int(int col) const;
  // timestamp (taken as UTC), timestamptz and date; infinities do not fit.
  Result<std::optional<Time>> Timestamp(int col) const;

 private:
  struct Free {
    void operator()(pg_result* r) const;
  };
  std::unique_ptr<pg_result, Free> result_;
  int row_ = -1;
  int count_ = 0;
};

}  // namespace db
