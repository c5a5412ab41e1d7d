#pragma once
// A small PostgreSQL connection pool over libpq.
//
// Contract:
// - at most max_conns connections exist at once (idle + in use + opening);
//   Acquire waits, with no deadline, until one is free, and waiters are
//   served in the order they came;
// - no connection is kept open for its own sake (min 0);
// - a connection older than max_lifetime is closed when it is given back or
//   at the next health check; one idle longer than max_idle is closed at the
//   next health check, which runs every health_period;
// - a broken connection is discarded when it is given back;
// - Close refuses further use, closes idle connections at once and returns
//   once every connection in use has been given back and closed.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/error.h"

struct pg_conn;

namespace db {

struct PoolOptions {
  int max_conns = 10;
  std::chrono::milliseconds max_lifetime = std::chrono::minutes(5);
  std::chrono::milliseconds max_idle = std::chrono::minutes(1);
  std::chrono::milliseconds health_period = std::chrono::minutes(1);
};

class Pool;

// One connection taken from the pool; gives it back when destroyed.
class Lease {
 public:
  Lease(Pool* pool, pg_conn* conn, std::chrono::steady_clock::time_point born)
      : pool_(pool), conn_(conn), born_(born) {}
  Lease(Lease&& other) noexcept;
  Lease& operator=(Lease&&) = delete;
  Lease(const Lease&) = delete;
  ~Lease();

  pg_conn* conn() const { return conn_; }

 private:
  Pool* pool_;
  pg_conn* conn_;
  std::chrono::steady_clock::time_point born_;
};

class Pool {
 public:
  // conninfo is a libpq connection string (URL or key=value form) that has
  // already been checked with PQconninfoParse.
  Pool(std::string conninfo, PoolOptions options);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // A live connection, or the connection error.
  Result<Lease> Acquire();
  void Close();

  // Figures for tests.
  int OpenCount();
  int IdleCount();
  int WaitingCount();

 private:
  friend class Lease;
  struct Idle {
    pg_conn* conn;
    std::chrono::steady_clock::time_point born;
    std::chrono::steady_clock::time_point idle_since;
  };
  // One caller of Acquire waiting for its turn. It is handed either a live
  // connection or the right to open one (a slot in total_).
  struct Waiter {
    std::condition_variable cv;
    pg_conn* conn = nullptr;
    std::chrono::steady_clock::time_point born;
    bool may_open = false;
  };

  Result<Lease> Connect();
  void Release(pg_conn* conn, std::chrono::steady_clock::time_point born);
  // The first waiter, taken off the queue; nullptr when none (or closed).
  Waiter* NextWaiterLocked();
  // A slot has become free: the first waiter may open a connection in it,
  // else the slot is given up.
  void FreeSlotLocked();
  void HealthLoop();
  void CloseExpiredLocked(std::chrono::steady_clock::time_point now,
                          std::deque<pg_conn*>* to_close);

  const std::string conninfo_;
  const PoolOptions options_;

  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<Idle> idle_;  // most recently returned at the back
  std::deque<Waiter*> waiters_;  // first come at the front
  int total_ = 0;          // idle + in use + being opened
  bool closed_ = false;
  std::thread health_;
};

}  // namespace db
