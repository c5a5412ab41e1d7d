#include "db/pool.h"

#include <libpq-fe.h>

#include "db/pg_error.h"

namespace db {

using Clock = std::chrono::steady_clock;

Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_), conn_(other.conn_), born_(other.born_) {
  other.conn_ = nullptr;
}

Lease::~Lease() {
  if (conn_ != nullptr) pool_->Release(conn_, born_);
}

Pool::Pool(std::string conninfo, PoolOptions options)
    : conninfo_(std::move(conninfo)), options_(options) {
  health_ = std::thread([this] { HealthLoop(); });
}

Pool::~Pool() {
  Close();
  if (health_.joinable()) health_.join();
}

Result<Lease> Pool::Acquire() {
  std::unique_lock lock(mu_);
  if (closed_) return Fail("closed pool");
  // Only when nobody waits may a newcomer take a connection directly.
  if (waiters_.empty()) {
    while (!idle_.empty()) {
      Idle c = idle_.back();
      idle_.pop_back();
      if (PQstatus(c.conn) == CONNECTION_OK) return Lease(this, c.conn, c.born);
      PQfinish(c.conn);
      --total_;
    }
    if (total_ < options_.max_conns) {
      ++total_;  // reserve the slot while connecting, outside the lock
      lock.unlock();
      return Connect();
    }
  }
  Waiter me;
  waiters_.push_back(&me);
  me.cv.wait(lock, [&] { return me.conn != nullptr || me.may_open || closed_; });
  if (me.conn != nullptr) return Lease(this, me.conn, me.born);
  if (me.may_open) {
    lock.unlock();
    return Connect();
  }
  std::erase(waiters_, &me);
  return Fail("closed pool");
}

Result<Lease> Pool::Connect() {
  pg_conn* conn = PQconnectdb(conninfo_.c_str());
  if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
    Error err{conn == nullptr ? "out of memory" : ConnectionErrorText(conn)};
    if (conn != nullptr) PQfinish(conn);
    std::lock_guard lock(mu_);
    FreeSlotLocked();
    return std::unexpected(err);
  }
  return Lease(this, conn, Clock::now());
}

Pool::Waiter* Pool::NextWaiterLocked() {
  if (closed_ || waiters_.empty()) return nullptr;
  Waiter* next = waiters_.front();
  waiters_.pop_front();
  return next;
}

void Pool::FreeSlotLocked() {
  if (Waiter* next = NextWaiterLocked()) {
    next->may_open = true;
    next->cv.notify_one();
    return;
  }
  --total_;
  changed_.notify_all();
}

void Pool::Release(pg_conn* conn, Clock::time_point born) {
  const auto now = Clock::now();
  bool keep = PQstatus(conn) == CONNECTION_OK &&
              PQtransactionStatus(conn) == PQTRANS_IDLE &&
              now - born < options_.max_lifetime;
  {
    std::lock_guard lock(mu_);
    if (keep && !closed_) {
      if (Waiter* next = NextWaiterLocked()) {
        next->conn = conn;
        next->born = born;
        next->cv.notify_one();
      } else {
        idle_.push_back({conn, born, now});
      }
      return;
    }
  }
  PQfinish(conn);
  std::lock_guard lock(mu_);
  FreeSlotLocked();
}

void Pool::CloseExpiredLocked(Clock::time_point now, std::deque<pg_conn*>* to_close) {
  std::deque<Idle> keep;
  for (const Idle& c : idle_) {
    bool expired = closed_ || now - c.born >= options_.max_lifetime ||
                   now - c.idle_since >= options_.max_idle;
    if (expired) {
      to_close->push_back(c.conn);
      --total_;
    } else {
      keep.push_back(c);
    }
  }
  idle_.swap(keep);
}

void Pool::HealthLoop() {
  std::unique_lock lock(mu_);
  while (!closed_) {
    changed_.wait_for(lock, options_.health_period, [this] { return closed_; });
    std::deque<pg_conn*> to_close;
    CloseExpiredLocked(Clock::now(), &to_close);
    if (to_close.empty()) continue;
    changed_.notify_all();
    lock.unlock();
    for (pg_conn* c : to_close) PQfinish(c);
    lock.lock();
  }
}

void Pool::Close() {
  std::deque<pg_conn*> to_close;
  std::unique_lock lock(mu_);
  closed_ = true;
  CloseExpiredLocked(Clock::now(), &to_close);
  for (Waiter* w : waiters_) w->cv.notify_one();
  changed_.notify_all();
  lock.unlock();
  for (pg_conn* c : to_close) PQfinish(c);
  lock.lock();
  changed_.wait(lock, [this] { return total_ == 0; });
}

int Pool::OpenCount() {
  std::lock_guard lock(mu_);
  return total_;
}

int Pool::WaitingCount() {
  std::lock_guard lock(mu_);
  return static_cast<int>(waiters_.size());
}

int Pool::IdleCount() {
  std::lock_guard lock(mu_);
  return static_cast<int>(idle_.size());
}

}  // namespace db
