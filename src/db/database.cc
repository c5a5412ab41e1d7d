#include "db/database.h"

#include <libpq-fe.h>

#include <fstream>
#include <sstream>

#include "config/settings.h"
#include "db/pg_error.h"
#include "log/log.h"
#include "text/percent.h"
#include "text/space.h"

namespace db {
namespace {

// Parameters are sent as text with their types left for the server to infer;
// results come back in binary form (see Rows).
Result<pg_result*> Run(Pool& pool, std::string_view query, const Params& args) {
  auto lease = pool.Acquire();
  if (!lease) return std::unexpected(lease.error());
  std::vector<const char*> values;
  values.reserve(args.size());
  for (const Param& p : args) values.push_back(p ? p->c_str() : nullptr);
  std::string q(query);
  pg_result* result = PQexecParams(lease->conn(), q.c_str(), static_cast<int>(values.size()),
                                   nullptr, values.data(), nullptr, nullptr, 1);
  ExecStatusType status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) {
    Error err{ResultErrorText(result, lease->conn())};
    PQclear(result);
    return std::unexpected(err);
  }
  return result;
}

int64_t TrailingNumber(const char* tag) {
  std::string_view s = tag ? tag : "";
  size_t start = s.size();
  while (start > 0 && s[start - 1] >= '0' && s[start - 1] <= '9') --start;
  int64_t n = 0;
  for (size_t i = start; i < s.size(); ++i) {
    if (__builtin_mul_overflow(n, 10, &n) || __builtin_add_overflow(n, s[i] - '0', &n)) return 0;
  }
  return n;
}

Result<std::string> ReadPasswordFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("open " + path + ": cannot read file");
  std::stringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return Fail("read " + path + ": cannot read file");
  return std::string(text::TrimSpace(buffer.str()));
}

// libpq quotes pieces of the string in its parse errors, and those pieces
// can hold the password; they are left out of the message.
std::string RedactQuoted(const std::string& message) {
  std::string out;
  bool inside = false;
  for (char c : message) {
    if (c == '"') {
      out += inside ? "\"" : "\"...";
      inside = !inside;
    } else if (!inside) {
      out += c;
    }
  }
  return out;
}

}  // namespace

DB::DB(std::string conninfo, PoolOptions options) : pool_(std::move(conninfo), options) {}

Result<int64_t> DB::Exec(std::string_view query, const Params& args) {
  auto result = Run(pool_, query, args);
  if (!result) return std::unexpected(result.error());
  int64_t n = TrailingNumber(PQcmdStatus(*result));
  PQclear(*result);
  return n;
}

Result<Rows> DB::Query(std::string_view query, const Params& args) {
  auto result = Run(pool_, query, args);
  if (!result) return std::unexpected(result.error());
  return Rows(*result);
}

Result<Rows> DB::QueryRow(std::string_view query, const Params& args) {
  auto rows = Query(query, args);
  if (!rows) return rows;
  if (!rows->Next()) return Fail("no rows in result set");
  return rows;
}

void DB::Close() { pool_.Close(); }

Result<std::string> ChooseConnString(const std::string& conn_string) {
  if (!conn_string.empty()) return conn_string;
  std::string url = config::GetEnvOrDefault("DATABASE_URL", "");
  if (!url.empty()) return url;

  std::string host = config::GetEnvOrDefault("DB_HOST", config::kDefaultDbHost);
  std::string port = config::GetEnvOrDefault("DB_PORT", "5432");
  std::string user = config::GetEnvOrDefault("DB_USER", "dba_velmora");
  std::string name = config::GetEnvOrDefault("DB_NAME", "db_velmora");
  std::string password = config::GetEnvOrDefault("DB_PASSWORD", "");
  std::string password_file = config::GetEnvOrDefault("DB_PASSWORD_FILE", "");
  if (password.empty() && !password_file.empty()) {
    auto read = ReadPasswordFile(password_file);
    if (!read) return Wrap("failed to read password file: ", read.error());
    password = *read;
  }
  return "postgres://" + user + ":" + text::PercentEncode(password) + "@" + host + ":" + port +
         "/" + name + "?sslmode=disable";
}

Result<std::unique_ptr<DB>> OpenDatabaseWith(const std::string& conn_string, PoolOptions options) {
  logging::Line("Connecting to database...");
  auto chosen = ChooseConnString(conn_string);
  if (!chosen) return std::unexpected(chosen.error());

  char* parse_error = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(chosen->c_str(), &parse_error);
  if (parsed == nullptr) {
    std::string why = parse_error ? RedactQuoted(OneLine(parse_error)) : "out of memory";
    PQfreemem(parse_error);
    return Fail("failed to parse connection string: " + why);
  }
  PQconninfoFree(parsed);

  auto db = std::make_unique<DB>(*chosen, options);
  auto ping = db->Exec(";", {});
  if (!ping) {
    db->Close();
    return Wrap("failed to ping database: ", ping.error());
  }
  logging::Line("  Connected to PostgreSQL");
  return db;
}

Result<std::unique_ptr<DB>> OpenDatabase(const std::string& conn_string) {
  return OpenDatabaseWith(conn_string, PoolOptions{});
}

}  // namespace db
