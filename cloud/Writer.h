#pragma once
// Every write of a storage goes through one queue to its committing threads, each with a connection of its
// own. A free thread takes the writes waiting (up to a batch), runs them in one transaction and commits once
// for all of them, so a commit (and its wait for the disk) serves many writes. A write that fails is dropped
// from its batch and the batch runs again without it: every write is either wholly in or answered with its
// error. A database that takes one writer at a time (SQLite) has one committing thread; one that runs
// statements side by side (PostgreSQL) needs several to be kept busy.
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

  explicit Writer(ConnectionPool::Factory factory, unsigned threads = 1, std::size_t maxBatch = 512);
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
  using Connection = std::unique_ptr<SqlConnection>;
  void RunSteps(Connection& c, std::vector<Pending*>& batch);
  void RunStatements(Connection& c, std::vector<Pending*>& batch);
  // Runs fn on the connection (opened again when lost), again when the database asks for a retry or the
  // connection broke.
  void Attempt(Connection& c, const std::function<void(SqlConnection&)>& fn);

  ConnectionPool::Factory factory_;
  std::size_t maxBatch_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Pending> queue_;
  unsigned idle_ = 0;  // committing threads waiting for writes
  bool closing_ = false;
  std::vector<std::thread> committers_;
};

}  // namespace cloud
