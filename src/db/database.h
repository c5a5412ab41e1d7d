#pragma once
// The database handle: one connection pool shared by every task.
//
// Statements take their values as positional parameters ($1, $2, ...); no
// value is ever spliced into statement text. Nothing is retried here: a
// failed statement returns the server's error unchanged and the pool stays
// usable (a broken connection is discarded and replaced on next use).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "db/pool.h"
#include "db/rows.h"

namespace db {

// A statement parameter: text, or NULL.
using Param = std::optional<std::string>;
using Params = std::vector<Param>;

class DB {
 public:
  DB(std::string conninfo, PoolOptions options);

  // Runs one statement; returns the trailing number of its completion tag
  // (rows updated for an UPDATE), 0 when the tag ends in no digits.
  Result<int64_t> Exec(std::string_view query, const Params& args);

  // Runs a query and returns all its rows.
  Result<Rows> Query(std::string_view query, const Params& args);

  // Runs a query whose first row the caller reads; "no rows in result set"
  // when there is none.
  Result<Rows> QueryRow(std::string_view query, const Params& args);

  // Refuses further use and waits until statements in progress are done.
  void Close();

  Pool& pool() { return pool_; }

 private:
  Pool pool_;
};

// The connection string that the settings give: the argument when
// non-empty, else DATABASE_URL unchanged, else the URL assembled from the
// DB_ settings ("failed to read password file: ..." when DB_PASSWORD_FILE
// cannot be read).
Result<std::string> ChooseConnString(const std::string& conn_string);

// Writes "Connecting to database...", picks the connection string, checks
// it, creates the pool with the service's fixed settings (10 max, 0 min,
// 5-minute lifetime, 1-minute idle, 1-minute health check), pings, and
// writes "  Connected to PostgreSQL".
Result<std::unique_ptr<DB>> OpenDatabase(const std::string& conn_string);

// Same, with other pool settings (tests use short periods).
Result<std::unique_ptr<DB>> OpenDatabaseWith(const std::string& conn_string, PoolOptions options);

}  // namespace db
