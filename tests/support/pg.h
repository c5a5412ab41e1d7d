#pragma once
// Throwaway PostgreSQL databases for tests.
//
// The test command starts one throwaway cluster and exports its connection
// string (key=value form, without dbname) as FP_TEST_PG. Each TestDatabase
// creates a fresh database in that cluster with the two tables, and drops it
// when destroyed.

#include <string>

namespace testsupport {

struct SchemaVariant {
  bool timestamptz = false;  // timestamp columns as timestamptz
  bool jsonb = false;        // image_urls and tags as jsonb
  bool bigint = false;       // item_count and no_update as bigint
};

// The schema SQL for a variant.
std::string SchemaSql(SchemaVariant variant);

class TestDatabase {
 public:
  explicit TestDatabase(SchemaVariant variant = {});
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // key=value connection string of this database.
  const std::string& conninfo() const { return conninfo_; }
  const std::string& name() const { return name_; }

  // Runs SQL (several statements allowed) directly; aborts the test on error.
  void Run(const std::string& sql) const;
  // Runs SQL on any database of the server (conninfo with dbname).
  static void RunOnServer(const std::string& conninfo, const std::string& sql);
  // The first column of the first row as text ("" for NULL or no row).
  std::string Scalar(const std::string& sql) const;

 private:
  std::string name_;
  std::string conninfo_;
};

// The server connection string from FP_TEST_PG (aborts with a clear message
// when it is unset).
std::string ServerConninfo();

}  // namespace testsupport
