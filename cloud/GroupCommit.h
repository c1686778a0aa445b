#pragma once
// Write transactions of many threads as one: a database with a single writer (SQLite) commits once for all
// the writes waiting at that moment instead of once each, and nobody waits on the database's busy lock.
// A write that fails is dropped from its batch and the batch runs again without it, so every write is
// either wholly in or reported as failed.
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "cloud/ConnectionPool.h"

namespace cloud {

class GroupCommit {
 public:
  using Write = std::function<void(SqlConnection&)>;
  using Done = std::function<void(std::exception_ptr)>;
  ~GroupCommit();

  // Runs fn inside a shared write transaction; returns once that transaction is committed (or rethrows).
  void Run(ConnectionPool& pool, const Write& fn);
  // Queues fn for the committing thread of this object and returns at once; done runs on that thread once
  // the transaction is committed, with the write's error or null.
  void Submit(ConnectionPool& pool, Write fn, Done done);

 private:
  struct Job {
    const std::function<void(SqlConnection&)>* fn;
    std::exception_ptr error;
    bool done = false;
    bool lead = false;             // told to lead the next batch
    std::condition_variable wake;  // each waiter is woken alone: its batch is in, or it leads next
  };
  static void Execute(ConnectionPool& pool, std::vector<Job*>& batch);

  struct Pending {
    Write fn;
    Done done;
  };
  void Commit(ConnectionPool& pool);

  std::mutex mutex_;
  std::vector<Job*> queue_;
  bool leading_ = false;  // a thread is running a batch

  std::mutex pendingMutex_;
  std::condition_variable pendingReady_;
  std::vector<Pending> pending_;
  bool closing_ = false;
  std::thread committer_;
};

}  // namespace cloud
