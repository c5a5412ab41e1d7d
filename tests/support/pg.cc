/*
 * Creates, queries and drops a PostgreSQL database per test object, opening a new libpq connection
 * for each operation. Creation and removal go through the server's postgres database; the schema
 * template, with its placeholders filled in, is then run on the new one. Errors print a reason and
 * abort the process, but a failed drop at destruction is ignored.
 */
#include "tests/support/pg.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef FP_SCHEMA_FILE
#error "FP_SCHEMA_FILE must name tests/support/schema.sql"
#endif

namespace testsupport {
namespace {

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "test database: %s\n", why.c_str());
  std::abort();
}

// Resumes the search after the inserted text, so a replacement that contains from is not expanded
// again. from must not be empty, or the loop never ends.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) {
    s.replace(pos, from.size(), to);
  }
  return s;
}

// Without this, libpq prints notices to stderr, such as the one for dropping a database that
// doesn't exist.
void IgnoreNotice(void*, const char*) {}

void RunOn(const std::string& conninfo, const std::string& sql) {
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) Die(PQerrorMessage(conn));
  PQsetNoticeProcessor(conn, IgnoreNotice, nullptr);
  PGresult* r = PQexec(conn, sql.c_str());
  auto st = PQresultStatus(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
    // Copied first, because PQclear frees the message.
    std::string why = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(conn);
    Die(why + " in: " + sql.substr(0, 200));
  }
  PQclear(r);
  PQfinish(conn);
}

}  // namespace

std::string ServerConninfo() {
  const char* v = std::getenv("FP_TEST_PG");
  if (v == nullptr || *v == '\0') {
    Die("FP_TEST_PG is not set; run the tests with scripts/test, which starts a cluster");
  }
  return v;
}

std::string SchemaSql(SchemaVariant variant) {
  std::ifstream in(FP_SCHEMA_FILE);
  if (!in) Die("cannot read schema file");
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string sql = buffer.str();
  sql = ReplaceAll(sql, "{{TS}}", variant.timestamptz ? "timestamptz" : "timestamp");
  sql = ReplaceAll(sql, "{{LIST}}", variant.jsonb ? "jsonb" : "text");
  sql = ReplaceAll(sql, "{{INT}}", variant.bigint ? "bigint" : "integer");
  return sql;
}

TestDatabase::TestDatabase(SchemaVariant variant) {
  static std::atomic<int> counter{0};
  // The pid separates concurrent test processes and the counter separates objects within one: pid
  // 4321 gives fp_test_4321_0, then fp_test_4321_1.
  name_ = "fp_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  const std::string server = ServerConninfo();
  // DROP and CREATE DATABASE can't run inside a transaction, and several statements in one PQexec
  // share one, hence two calls.
  RunOn(server + " dbname=postgres", "DROP DATABASE IF EXISTS " + name_);
  RunOn(server + " dbname=postgres", "CREATE DATABASE " + name_);
  conninfo_ = server + " dbname=" + name_;
  Run(SchemaSql(variant));
}

TestDatabase::~TestDatabase() {
  PGconn* conn = PQconnectdb((ServerConninfo() + " dbname=postgres").c_str());
  if (PQstatus(conn) == CONNECTION_OK) {
    // FORCE ends sessions still connected to the database, which would otherwise block the drop.
    PQclear(PQexec(conn, ("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)").c_str()));
  }
  PQfinish(conn);
}

void TestDatabase::Run(const std::string& sql) const { RunOn(conninfo_, sql); }

void TestDatabase::RunOnServer(const std::string& conninfo, const std::string& sql) {
  RunOn(conninfo, sql);
}

std::string TestDatabase::Scalar(const std::string& sql) const {
  PGconn* conn = PQconnectdb(conninfo_.c_str());
  if (PQstatus(conn) != CONNECTION_OK) Die(PQerrorMessage(conn));
  PGresult* r = PQexec(conn, sql.c_str());
  if (PQresultStatus(r) != PGRES_TUPLES_OK) Die(PQresultErrorMessage(r));
  // The value belongs to r, so it is copied into out before PQclear.
  std::string out = PQntuples(r) > 0 && !PQgetisnull(r, 0, 0) ? PQgetvalue(r, 0, 0) : "";
  PQclear(r);
  PQfinish(conn);
  return out;
}

}  // namespace testsupport
