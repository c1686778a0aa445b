/*
 * Lends connections under a count: free_ is the number of leases still to be had, idle_ the open
 * connections among them, so idle_ never outnumbers free_.
 */
#include "cloud/ConnectionPool.h"

#include <string>

namespace cloud {

ConnectionPool::ConnectionPool(Factory factory, unsigned size, std::chrono::milliseconds wait)
    : factory_(std::move(factory)), free_(size), wait_(wait) {}

ConnectionPool::Lease ConnectionPool::Acquire() {
  std::unique_ptr<SqlConnection> c;
  {
    std::unique_lock lock(mutex_);
    if (!available_.wait_for(lock, wait_, [&] { return free_ > 0; }))
      throw SqlError(SqlError::Kind::Timeout,
                     "no database connection free within " + std::to_string(wait_.count()) + " ms");
    --free_;
    if (!idle_.empty()) {
      c = std::move(idle_.back());
      idle_.pop_back();
    }
  }
  try {
    // Opened outside the mutex, so a slow connect does not block other threads' leases.
    if (!c || !c->Healthy()) c = factory_();
  } catch (...) {
    // Without giving the slot back, each failed open would shrink the pool by one.
    std::lock_guard lock(mutex_);
    ++free_;
    available_.notify_one();
    throw;
  }
  return Lease(*this, std::move(c));
}

void ConnectionPool::Release(std::unique_ptr<SqlConnection> c) {
  if (c) c->Rollback();  // a transaction left open by an error
  std::lock_guard lock(mutex_);
  if (c && c->Healthy()) idle_.push_back(std::move(c));
  ++free_;
  available_.notify_one();
}

}  // namespace cloud
