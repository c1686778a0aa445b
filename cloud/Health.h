#pragma once
// Whether the database answers, found out by a thread of its own once a second, so that no request ever
// waits on the database to learn it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace cloud {

class DatabaseHealth {
 public:
  // probe: one small query; it throws when the database does not answer.
  explicit DatabaseHealth(std::function<void()> probe);
  ~DatabaseHealth();
  DatabaseHealth(const DatabaseHealth&) = delete;
  DatabaseHealth& operator=(const DatabaseHealth&) = delete;
  // The last probe answered, and none has been waiting for long since.
  bool Ok() const;

 private:
  void Probe();
  std::function<void()> probe_;
  std::atomic<bool> lastOk_{true};  // the database has just been opened
  std::atomic<std::int64_t> waitingSince_{0};  // steady-clock nanoseconds of the probe in flight; 0: none
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace cloud
