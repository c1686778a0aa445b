#include "cloud/GroupCommit.h"

#include <memory>

namespace cloud {

void GroupCommit::Run(ConnectionPool& pool, const std::function<void(SqlConnection&)>& fn) {
  Job job{&fn};
  std::unique_lock lock(mutex_);
  queue_.push_back(&job);
  if (leading_) job.wake.wait(lock, [&] { return job.done || job.lead; });
  if (!job.done) {
    // This thread leads: it takes every write waiting now, its own among them.
    leading_ = true;
    std::vector<Job*> batch;
    batch.swap(queue_);
    lock.unlock();
    Execute(pool, batch);
    lock.lock();
    for (Job* j : batch) {
      j->done = true;
      if (j != &job) j->wake.notify_one();
    }
    leading_ = false;
    if (!queue_.empty()) {
      queue_.front()->lead = true;
      leading_ = true;  // handed on: nobody else starts a batch meanwhile
      queue_.front()->wake.notify_one();
    }
  }
  if (job.error) std::rethrow_exception(job.error);
}

GroupCommit::~GroupCommit() {
  {
    std::lock_guard lock(pendingMutex_);
    closing_ = true;
  }
  pendingReady_.notify_all();
  if (committer_.joinable()) committer_.join();
}

void GroupCommit::Submit(ConnectionPool& pool, Write fn, Done done) {
  {
    std::lock_guard lock(pendingMutex_);
    pending_.push_back({std::move(fn), std::move(done)});
    if (!committer_.joinable()) committer_ = std::thread([this, &pool] { Commit(pool); });
  }
  pendingReady_.notify_one();
}

// The committing thread: every write queued since its last commit goes into its next transaction.
void GroupCommit::Commit(ConnectionPool& pool) {
  for (;;) {
    std::vector<Pending> batch;
    {
      std::unique_lock lock(pendingMutex_);
      pendingReady_.wait(lock, [&] { return closing_ || !pending_.empty(); });
      if (pending_.empty()) return;
      batch.swap(pending_);
    }
    std::vector<std::unique_ptr<Job>> jobs;
    std::vector<Job*> ptrs;
    for (auto& p : batch) {
      jobs.push_back(std::make_unique<Job>());
      jobs.back()->fn = &p.fn;
      ptrs.push_back(jobs.back().get());
    }
    Execute(pool, ptrs);
    for (std::size_t i = 0; i < batch.size(); ++i) batch[i].done(jobs[i]->error);
  }
}

void GroupCommit::Execute(ConnectionPool& pool, std::vector<Job*>& batch) {
  std::vector<Job*> pending = batch;
  while (!pending.empty()) {
    try {
      auto lease = pool.Acquire();
      lease->Begin(true);
      std::size_t failed = pending.size();
      std::exception_ptr error;
      for (std::size_t i = 0; i < pending.size() && failed == pending.size(); ++i) {
        try {
          (*pending[i]->fn)(*lease);
        } catch (...) {
          failed = i;
          error = std::current_exception();
        }
      }
      if (failed == pending.size()) {
        lease->Commit();
        return;
      }
      // One write failed: the transaction is dropped and the others run again without it.
      lease->Rollback();
      pending[failed]->error = error;
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(failed));
    } catch (...) {
      // The transaction itself failed: nothing of what is left is in.
      for (Job* j : pending) j->error = std::current_exception();
      return;
    }
  }
}
}  // namespace cloud
