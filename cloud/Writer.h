#pragma once
// Every write of a storage goes through one queue to one committing thread with a connection of its own.
// When the thread is free it takes every write waiting, runs them in one transaction and commits once for
// all of them, so a commit (and its wait for the disk) serves many writes and no two writes of this process
// ever wait on each other's locks. A write that fails is dropped from its batch and the batch runs again
// without it: every write is either wholly in or answered with its error.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "cloud/ConnectionPool.h"

namespace cloud {

class Writer {
 public:
  // Statements run one by one, each may read what the one before it wrote. It may run more than once (a
  // batch that runs again); the last run is the committed one.
  using Statements = std::function<void(SqlConnection&)>;
  using Done = std::function<void(std::exception_ptr)>;
  // Statements whose answers nothing in the write waits on: sent together with those of the other writes
  // of the batch, in one exchange where the database allows (PostgreSQL's pipeline). take gets their rows.
  struct Steps {
    std::vector<SqlConnection::Step> steps;
    std::function<void(std::vector<SqlRows>&)> take;
  };

  explicit Writer(ConnectionPool::Factory factory);
  ~Writer();  // answers what is queued, then stops
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Queues the write; done runs on the committing thread once its transaction is committed (null) or has
  // failed. A batch runs its writes in the order of their keys (the account each locks first, so that
  // batches of several processes on one database take their locks in one order).
  void Submit(std::int64_t key, Statements write, Done done);
  void Submit(std::int64_t key, Steps write, Done done);

  // Queues the write and waits for its commit: its result, or its error rethrown.
  template <class Fn>
  auto Run(std::int64_t key, Fn&& fn) -> decltype(fn(std::declval<SqlConnection&>())) {
    using Result = decltype(fn(std::declval<SqlConnection&>()));
    Waiter waiter;
    if constexpr (std::is_void_v<Result>) {
      Submit(key, Statements(std::forward<Fn>(fn)), waiter.Callback());
      waiter.Wait();
    } else {
      std::optional<Result> result;
      Submit(key, Statements([&result, &fn](SqlConnection& c) { result = fn(c); }), waiter.Callback());
      waiter.Wait();
      return std::move(*result);
    }
  }

 private:
  struct Pending {
    std::int64_t key;
    Statements statements;  // one of the two
    std::optional<Steps> steps;
    Done done;
  };
  class Waiter {
   public:
    Done Callback();
    void Wait();  // rethrows the write's error

   private:
    std::mutex mutex_;
    std::condition_variable ready_;
    bool done_ = false;
    std::exception_ptr error_;
  };
  void Queue(Pending p);
  void Commit();
  void RunSteps(std::vector<Pending*>& batch);
  void RunStatements(std::vector<Pending*>& batch);
  // Runs fn on the connection (opened again when lost), again when the database asks for a retry or the
  // connection broke.
  void Attempt(const std::function<void(SqlConnection&)>& fn);

  ConnectionPool::Factory factory_;
  std::unique_ptr<SqlConnection> connection_;  // the committing thread's
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Pending> queue_;
  bool closing_ = false;
  std::thread committer_;
};

}  // namespace cloud
