/*
 * Gathers writes from many threads and runs them in batches on a few committing threads. Submit
 * puts a write on the shared queue; Commit, the loop of each thread, takes a batch, splits it into
 * steps and statements, sorts each part by key and hands it to RunSteps or RunStatements. Both go
 * through Attempt, which opens the connection and repeats what failed for a passing reason, and
 * both answer through the write's done. The mutex guards the queue, the idle count and the closing
 * flag, and is not held while the database works.
 */
#include "cloud/Writer.h"

#include <algorithm>

namespace cloud {
namespace {

bool Transient(const SqlError& e) { return e.kind() == SqlError::Kind::Retry || e.kind() == SqlError::Kind::Broken; }

}  // namespace

Writer::Done Writer::Waiter::Callback() {
  return [this](std::exception_ptr error) {
    std::lock_guard lock(mutex_);  // held while notifying: the waiter is gone once it sees done_
    error_ = std::move(error);
    done_ = true;
    ready_.notify_one();
  };
}

void Writer::Waiter::Wait() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return done_; });
  if (error_) std::rethrow_exception(error_);
}

Writer::Writer(ConnectionPool::Factory factory, unsigned threads, std::size_t maxBatch)
    : factory_(std::move(factory)), maxBatch_(maxBatch) {
  // At least one thread runs even when 0 is asked for, as otherwise no write would be answered.
  for (unsigned i = 0; i < std::max(1u, threads); ++i) committers_.emplace_back([this] { Commit(); });
}

Writer::~Writer() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  ready_.notify_all();
  for (auto& t : committers_) t.join();
}

void Writer::Submit(std::int64_t key, Statements write, Done done) {
  Queue({key, std::move(write), std::nullopt, std::move(done)});
}

void Writer::Submit(std::int64_t key, Steps write, Done done) { Queue({key, {}, std::move(write), std::move(done)}); }

void Writer::Queue(Pending p) {
  // Decided under the lock, where idle_ and the queue agree, but notified after it, so the woken
  // thread need not wait for this one to let go.
  bool wake;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(p));
    // A single thread sleeps only on an empty queue: once woken it takes what came meanwhile too.
    wake = idle_ > 0 && (queue_.size() == 1 || committers_.size() > 1);
  }
  if (wake) ready_.notify_one();
}

void Writer::Commit() {
  Connection connection;
  for (;;) {
    std::vector<Pending> taken;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      ready_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      --idle_;
      // An empty queue here means closing; until then a closing thread goes on taking batches, so
      // queued writes are still answered.
      if (queue_.empty()) return;
      auto end = queue_.begin() + static_cast<std::ptrdiff_t>(std::min(maxBatch_, queue_.size()));
      taken.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(end));
      queue_.erase(queue_.begin(), end);
      // With a batch limit of 512 and 600 writes waiting, this thread takes 512 and wakes another
      // for the remaining 88.
      if (!queue_.empty() && idle_ > 0) ready_.notify_one();
    }
    std::vector<Pending*> steps, statements;
    for (Pending& p : taken) (p.steps ? steps : statements).push_back(&p);
    auto byKey = [](const Pending* a, const Pending* b) { return a->key < b->key; };
    // Stable, so that writes of one key keep their order of arrival within their list.
    std::stable_sort(steps.begin(), steps.end(), byKey);
    std::stable_sort(statements.begin(), statements.end(), byKey);
    if (!steps.empty()) RunSteps(connection, steps);
    if (!statements.empty()) RunStatements(connection, statements);
  }
}

// Tries fn up to seven times, so fn must bear being run again from the start. Errors that are not
// transient go to the caller at once, after a rollback.
void Writer::Attempt(Connection& c, const std::function<void(SqlConnection&)>& fn) {
  for (int attempt = 0;; ++attempt) {
    try {
      if (!c || !c->Healthy()) {
        c.reset();
        c = factory_();
      }
      fn(*c);
      return;
    } catch (const SqlError& e) {
      if (c) c->Rollback();
      if (!Transient(e) || attempt >= 6) throw;
    }
    // Waits 5, 10, 20, 40, 80 and 160 ms between the tries, 315 ms in all.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 << attempt));
  }
}

void Writer::RunSteps(Connection& connection, std::vector<Pending*>& batch) {
  std::vector<SqlConnection::Step> all;
  for (Pending* p : batch) all.insert(all.end(), p->steps->steps.begin(), p->steps->steps.end());
  std::vector<SqlRows> rows;
  try {
    Attempt(connection, [&](SqlConnection& c) { rows = c.WriteAll(all); });
    // The rows come back in the order of the joined steps: for writes of 2 and 3 steps the first
    // gets rows 0 and 1, the second rows 2 to 4.
    std::size_t at = 0;
    for (Pending* p : batch) {
      auto first = rows.begin() + static_cast<std::ptrdiff_t>(at);
      std::vector<SqlRows> own(std::make_move_iterator(first),
                               std::make_move_iterator(first + static_cast<std::ptrdiff_t>(p->steps->steps.size())));
      at += p->steps->steps.size();
      p->steps->take(own);
      p->done(nullptr);
    }
    return;
  } catch (const SqlError& e) {
    // A database that does not answer in time is answered as such at once: running the writes again one
    // by one would hold each past the timeouts it was promised.
    if (e.kind() == SqlError::Kind::Timeout || batch.size() == 1) {
      for (Pending* p : batch) p->done(std::current_exception());
      return;
    }
  }
  // One of them failed, which one is not known: each alone.
  for (Pending* p : batch) {
    // A batch of one answers its own error above, so this goes only one level deep.
    std::vector<Pending*> alone{p};
    RunSteps(connection, alone);
  }
}

void Writer::RunStatements(Connection& connection, std::vector<Pending*>& batch) {
  std::vector<Pending*> left = batch;
  while (!left.empty()) {
    // Still equal to the size after the attempt means that no single write failed.
    std::size_t failed = left.size();
    std::exception_ptr error;
    try {
      Attempt(connection, [&](SqlConnection& c) {
        failed = left.size();
        c.Begin(true);
        for (std::size_t i = 0; i < left.size(); ++i) {
          try {
            left[i]->statements(c);
          } catch (const SqlError& e) {
            if (Transient(e) || e.kind() == SqlError::Kind::Timeout) throw;  // the transaction's, not the write's
            failed = i;
            error = std::current_exception();
          } catch (...) {
            failed = i;
            error = std::current_exception();
          }
          if (failed == i) {
            // Returning normally keeps Attempt from repeating the batch with the failing write
            // still in it.
            c.Rollback();
            return;
          }
        }
        c.Commit();
      });
    } catch (...) {
      // The transaction itself failed: nothing of what is left is in.
      for (Pending* p : left) p->done(std::current_exception());
      return;
    }
    if (failed == left.size()) {
      for (Pending* p : left) p->done(nullptr);
      return;
    }
    // If the second of three writes fails, it gets its error and the first and third run again in
    // a new transaction. Each round removes one write, so the loop ends.
    left[failed]->done(error);
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(failed));
  }
}

}  // namespace cloud
