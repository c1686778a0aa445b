/*
 * Lends database connections, at most size at a time: Acquire waits for a free slot and the
 * Lease's destructor gives it back through Release.
 */
#include "cloud/ConnectionPool.h"

namespace cloud {

ConnectionPool::ConnectionPool(Factory factory, unsigned size) : factory_(std::move(factory)), free_(size) {}

ConnectionPool::Lease ConnectionPool::Acquire() {
  std::unique_ptr<SqlConnection> c;
  {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [&] { return free_ > 0; });
    --free_;
    if (!idle_.empty()) {
      c = std::move(idle_.back());
      idle_.pop_back();
    }
  }
  try {
    // Runs outside the lock, so a slow connect does not hold up other threads. The slot is already
    // taken; if the factory throws, the catch returns it and wakes a waiter.
    if (!c || !c->Healthy()) c = factory_();
  } catch (...) {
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
