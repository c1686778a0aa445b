/*
 * One background thread runs the probe, sleeps for a second and starts over, publishing each
 * outcome through two atomics that Ok reads without a lock. The mutex and condition variable only
 * let the destructor cut that sleep short; its join still waits for a probe in flight to return.
 */
#include "cloud/Health.h"

#include <spdlog/spdlog.h>

namespace cloud {
namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kEvery = std::chrono::seconds(1);
// A probe waiting longer than this already means the database is not answering.
constexpr auto kSlow = std::chrono::milliseconds(1000);

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}
}  // namespace

DatabaseHealth::DatabaseHealth(std::function<void()> probe) : probe_(std::move(probe)) {
  thread_ = std::thread([this] { Probe(); });
}

DatabaseHealth::~DatabaseHealth() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool DatabaseHealth::Ok() const {
  std::int64_t since = waitingSince_.load(std::memory_order_relaxed);
  // A probe that hangs leaves lastOk_ untouched, so its age counts too: begun 1.5 s ago and still
  // running, it gives false though the previous one succeeded.
  if (since != 0 && Now() - since > std::chrono::nanoseconds(kSlow).count()) return false;
  return lastOk_.load(std::memory_order_relaxed);
}

void DatabaseHealth::Probe() {
  for (;;) {
    waitingSince_ = Now();
    bool ok = true;
    try {
      probe_();
    } catch (const std::exception& e) {
      ok = false;
      if (lastOk_) spdlog::warn("the database does not answer: {}", e.what());
    }
    if (ok && !lastOk_) spdlog::info("the database answers again");
    lastOk_ = ok;
    waitingSince_ = 0;
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, kEvery, [&] { return stop_; })) return;
  }
}

}  // namespace cloud
