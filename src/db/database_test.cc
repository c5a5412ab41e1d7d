#include "db/database.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/pg.h"

namespace {

const char* kDbVars[] = {"DATABASE_URL", "DB_HOST", "DB_PORT", "DB_USER",
                         "DB_NAME", "DB_PASSWORD", "DB_PASSWORD_FILE"};

class ConnStringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* k : kDbVars) unsetenv(k);
  }
  void TearDown() override {
    for (const char* k : kDbVars) unsetenv(k);
    if (!file_.empty()) std::remove(file_.c_str());
  }
  std::string WriteFile(const std::string& content) {
    char tmpl[] = "/tmp/dbpass_test_XXXXXX";
    int fd = mkstemp(tmpl);
    close(fd);
    file_ = tmpl;
    std::ofstream(file_, std::ios::binary) << content;
    return file_;
  }
  std::string file_;
};

TEST_F(ConnStringTest, DefaultsWhenNothingIsSet) {
  EXPECT_EQ(*db::ChooseConnString(""),
            "postgres://dba_velmora:@localhost:5432/db_velmora?sslmode=disable");
}

TEST_F(ConnStringTest, ArgumentThenDatabaseUrlWin) {
  setenv("DATABASE_URL", "postgres://u@h/d", 1);
  setenv("DB_PASSWORD_FILE", "/nonexistent/file", 1);
  EXPECT_EQ(*db::ChooseConnString(""), "postgres://u@h/d");
  EXPECT_EQ(*db::ChooseConnString("host=x"), "host=x");
}

TEST_F(ConnStringTest, AssemblesFromSettingsWithEncodedPassword) {
  setenv("DB_HOST", "db.internal", 1);
  setenv("DB_PORT", "6543", 1);
  setenv("DB_USER", "svc", 1);
  setenv("DB_NAME", "feeds", 1);
  setenv("DB_PASSWORD", "p @:/w\xC3\xA9~-._", 1);
  setenv("DB_PASSWORD_FILE", "/nonexistent/file", 1);  // not read when DB_PASSWORD is set
  EXPECT_EQ(*db::ChooseConnString(""),
            "postgres://svc:p%20%40%3A%2Fw%C3%A9~-._@db.internal:6543/feeds?sslmode=disable");
}

TEST_F(ConnStringTest, PasswordFile) {
  setenv("DB_PASSWORD_FILE", WriteFile("  s3cret\n").c_str(), 1);
  EXPECT_EQ(*db::ChooseConnString(""),
            "postgres://dba_velmora:s3cret@localhost:5432/db_velmora?sslmode=disable");

  setenv("DB_PASSWORD_FILE", "/nonexistent/dir/pass", 1);
  auto r = db::ChooseConnString("");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message.rfind("failed to read password file: ", 0), 0u) << r.error().message;
}

TEST(OpenDatabaseTest, OpensAndRunsStatements) {
  testsupport::TestDatabase tdb;
  auto database = db::OpenDatabase(tdb.conninfo());
  ASSERT_TRUE(database) << database.error().message;
  db::DB& d = **database;

  tdb.Run("INSERT INTO feeds (url) VALUES ('a'), ('b')");
  EXPECT_EQ(*d.Exec("UPDATE feeds SET title = $1 WHERE url <> $2", {"t", "zzz"}), 2);
  EXPECT_EQ(*d.Exec("UPDATE feeds SET title = $1 WHERE url = $2", {"t", "none"}), 0);
  EXPECT_EQ(*d.Exec("SELECT 1", {}), 1);
  EXPECT_EQ(*d.Exec("CREATE TEMP TABLE x (a int)", {}), 0);

  auto row = d.QueryRow("SELECT $1::text, NULL::text", {db::Param("it's ' ; DROP")});
  ASSERT_TRUE(row);
  EXPECT_EQ(row->Text(0)->value(), "it's ' ; DROP");
  EXPECT_FALSE(row->Text(1)->has_value());

  auto none = d.QueryRow("SELECT url FROM feeds WHERE url = $1", {"none"});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "no rows in result set");

  auto bad = d.Exec("SELECT * FROM feeds LIMIT $1", {"-1"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "ERROR: LIMIT must not be negative (SQLSTATE 2201W)");
  d.Close();
  auto closed = d.Exec("SELECT 1", {});
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().message, "closed pool");
}

TEST(OpenDatabaseTest, ErrorsNeverShowThePassword) {
  for (const char* conn : {"postgres://u:s3cr%zzet@127.0.0.1/db", "host=127.0.0.1 password s3cret",
                           "postgres://u:s3cr et@127.0.0.1:1/db", "host=127.0.0.1 port=1 password='s3cret'"}) {
    auto r = db::OpenDatabase(conn);
    ASSERT_FALSE(r) << conn;
    EXPECT_EQ(r.error().message.find("s3cr"), std::string::npos) << r.error().message;
  }
}

TEST(OpenDatabaseTest, ReportsEachFailureWithItsPrefix) {
  struct Case {
    std::string conn;
    std::string prefix;
  } cases[] = {
      {"postgres://u@127.0.0.1:1/db?sslmode=disable&connect_timeout=5", "failed to ping database: "},
      {"host=127.0.0.1 port=1 nosuchoption=1", "failed to parse connection string: "},
      {"postgres://u@[bad/db", "failed to parse connection string: "},
  };
  for (const Case& c : cases) {
    auto r = db::OpenDatabase(c.conn);
    ASSERT_FALSE(r) << c.conn;
    EXPECT_EQ(r.error().message.rfind(c.prefix, 0), 0u) << r.error().message;
    EXPECT_EQ(r.error().message.find('\n'), std::string::npos);
  }
}

}  // namespace
