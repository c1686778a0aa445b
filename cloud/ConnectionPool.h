#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "cloud/Sql.h"

namespace cloud {

// A fixed number of open connections handed to one thread at a time; a lost connection is reopened on the
// next lease. A thread waits at most wait for a free one (then SqlError Timeout).
class ConnectionPool {
 public:
  using Factory = std::function<std::unique_ptr<SqlConnection>()>;
  ConnectionPool(Factory factory, unsigned size, std::chrono::milliseconds wait = std::chrono::seconds(2));

  class Lease {
   public:
    Lease(ConnectionPool& pool, std::unique_ptr<SqlConnection> c) : pool_(pool), conn_(std::move(c)) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { pool_.Release(std::move(conn_)); }
    SqlConnection& operator*() { return *conn_; }
    SqlConnection* operator->() { return conn_.get(); }

   private:
    ConnectionPool& pool_;
    std::unique_ptr<SqlConnection> conn_;
  };
  Lease Acquire();

 private:
  void Release(std::unique_ptr<SqlConnection> c);

  Factory factory_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<SqlConnection>> idle_;
  unsigned free_;  // connections not leased (idle or not yet opened)
  std::chrono::milliseconds wait_;
};

}  // namespace cloud
