/*
 * Puts a real PostgreSQL pool through its limits, expiry, recovery, shutdown and queueing. Each
 * test creates a test database and a db::DB on it, so the server's own list of sessions, filtered
 * by database, can be set against what the pool reports. Timing is real: the sleeps are chosen
 * against the limits in Fast(), so a change to a limit there means rechecking the sleeps of the
 * tests that use it.
 */
#include "db/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "db/database.h"
#include "tests/support/pg.h"

namespace {

using namespace std::chrono_literals;

// The idle limit is well under the lifetime, so a test can tell which of the two closed a
// connection. With a check every 50ms, an idle connection should be gone after about 200ms.
db::PoolOptions Fast() {
  db::PoolOptions o;
  o.max_conns = 3;
  o.max_lifetime = 400ms;
  o.max_idle = 150ms;
  o.health_period = 50ms;
  return o;
}

TEST(PoolTest, NeverOpensMoreThanTheMaximum) {
  testsupport::TestDatabase tdb;
  db::DB d(tdb.conninfo(), Fast());
  std::atomic<int> peak{0};
  std::vector<std::thread> threads;
  // Three times as many threads as connections; the 50ms statement makes them overlap, so the
  // limit is really reached for.
  for (int i = 0; i < 9; ++i) {
    threads.emplace_back([&] {
      auto r = d.Exec("SELECT pg_sleep(0.05)", {});
      EXPECT_TRUE(r) << (r ? "" : r.error().message);
      int open = d.pool().OpenCount();
      int seen = peak.load();
      // A failed exchange reloads seen, so the loop ends once this count is stored or another
      // thread has stored one at least as high.
      while (open > seen && !peak.compare_exchange_weak(seen, open)) {
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_LE(peak.load(), 3);
  // The server's count checks the pool's own bookkeeping. The session that runs this query is left
  // out by its pid.
  EXPECT_EQ(std::stoi(tdb.Scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()")) <= 3, true);
}

TEST(PoolTest, ClosesIdleAndOldConnections) {
  testsupport::TestDatabase tdb;
  db::DB d(tdb.conninfo(), Fast());
  ASSERT_TRUE(d.Exec("SELECT 1", {}));
  EXPECT_EQ(d.pool().IdleCount(), 1);
  std::this_thread::sleep_for(400ms);  // idle limit plus a few health checks
  EXPECT_EQ(d.pool().OpenCount(), 0);

  // A connection in steady use is never idle for long, yet it is replaced
  // once it is older than its lifetime.
  std::set<int64_t> pids;
  // Fifteen rounds of 40ms take at least 600ms, past the 400ms lifetime, while each gap stays
  // below the 150ms idle limit. A second pid therefore points to the lifetime.
  for (int i = 0; i < 15; ++i) {
    auto pid = d.QueryRow("SELECT pg_backend_pid()", {});
    ASSERT_TRUE(pid);
    pids.insert(**pid->Int(0));
    std::this_thread::sleep_for(40ms);
  }
  EXPECT_GE(pids.size(), 2u);
}

TEST(PoolTest, RecoversWhenConnectionsAreKilled) {
  testsupport::TestDatabase tdb;
  db::DB d(tdb.conninfo(), db::PoolOptions{});
  ASSERT_TRUE(d.Exec("SELECT 1", {}));
  tdb.Run("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
          "WHERE datname = current_database() AND pid <> pg_backend_pid()");
  // pg_terminate_backend only signals the backend, so the session needs a moment to end.
  std::this_thread::sleep_for(100ms);
  // The statement on the dead connection may fail; the next one must not.
  (void)d.Exec("SELECT 1", {});
  auto r = d.Exec("SELECT 1", {});
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
}

TEST(PoolTest, RecoversWhenTheDatabaseComesBack) {
  testsupport::TestDatabase tdb;
  db::DB d(tdb.conninfo(), db::PoolOptions{});
  ASSERT_TRUE(d.Exec("SELECT 1", {}));
  // The database goes away: no new connections, the open ones are cut.
  const std::string admin = testsupport::ServerConninfo() + " dbname=postgres";
  // New connections are barred before the open ones are cut, or the pool could reconnect in
  // between. The setting does not end open sessions, hence the second statement.
  testsupport::TestDatabase::RunOnServer(admin, "ALTER DATABASE " + tdb.name() + " ALLOW_CONNECTIONS false");
  testsupport::TestDatabase::RunOnServer(
      admin, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + tdb.name() + "'");
  // Failed attempts must not keep a place in the pool, which the count of 0 below confirms.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(d.Exec("SELECT 1", {}));
  EXPECT_EQ(d.pool().OpenCount(), 0);

  testsupport::TestDatabase::RunOnServer(admin, "ALTER DATABASE " + tdb.name() + " ALLOW_CONNECTIONS true");
  auto r = d.Exec("SELECT 1", {});
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
}

TEST(PoolTest, CloseWaitsForConnectionsInUse) {
  testsupport::TestDatabase tdb;
  db::DB d(tdb.conninfo(), Fast());
  std::atomic<bool> finished{false};
  std::thread slow([&] {
    EXPECT_TRUE(d.Exec("SELECT pg_sleep(0.3)", {}));
    finished = true;
  });
  // Lets the thread get its connection first; about 200ms of its statement then remain when Close
  // is called.
  std::this_thread::sleep_for(100ms);
  d.Close();
  EXPECT_TRUE(finished.load());
  EXPECT_EQ(d.pool().OpenCount(), 0);
  slow.join();
}

TEST(PoolTest, WaitsWithoutDeadlineForAFreeConnection) {
  testsupport::TestDatabase tdb;
  db::PoolOptions one = Fast();
  one.max_conns = 1;
  db::DB d(tdb.conninfo(), one);
  std::thread holder([&] { EXPECT_TRUE(d.Exec("SELECT pg_sleep(0.2)", {})); });
  std::this_thread::sleep_for(50ms);
  auto r = d.Exec("SELECT 1", {});  // waits for the holder
  EXPECT_TRUE(r);
  holder.join();
}

TEST(PoolTest, WaitersAreServedInTheOrderTheyCame) {
  testsupport::TestDatabase tdb;
  db::PoolOptions one = Fast();
  one.max_conns = 1;
  db::DB d(tdb.conninfo(), one);
  std::mutex mu;
  std::vector<int> order;
  std::atomic<bool> release{false};
  std::thread holder([&] {
    auto lease = d.pool().Acquire();
    EXPECT_TRUE(lease);
    while (!release) std::this_thread::sleep_for(1ms);
  });
  while (d.pool().OpenCount() < 1) std::this_thread::sleep_for(1ms);
  std::vector<std::thread> waiters;
  for (int i = 0; i < 6; ++i) {
    waiters.emplace_back([&, i] {
      auto lease = d.pool().Acquire();  // noted while held, so the next waits for it
      EXPECT_TRUE(lease);
      // Locals are destroyed in reverse order: the mutex is released first and the lease last, so
      // i is recorded before the next waiter can get the connection.
      std::lock_guard lock(mu);
      order.push_back(i);
    });
    // Each one queues behind the last before the next comes.
    while (d.pool().WaitingCount() < i + 1) std::this_thread::sleep_for(1ms);
  }
  // By now all six are queued, so the order seen is the pool's choice and not that of thread
  // start-up.
  release = true;
  holder.join();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
