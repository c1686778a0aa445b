#pragma once
// The wall clock the service reads (rate windows, saved-at times), handed to it so that tests can set it.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace cloud {

class WallClock {
 public:
  virtual ~WallClock() = default;
  // Milliseconds since 1970-01-01 UTC.
  virtual std::int64_t NowMs() const = 0;
};

class SystemClock final : public WallClock {
 public:
  std::int64_t NowMs() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
};

// The process's system clock, for whoever is handed no other.
inline const WallClock& TheSystemClock() {
  static const SystemClock clock;
  return clock;
}

// A clock that moves only when told to.
class ManualClock final : public WallClock {
 public:
  explicit ManualClock(std::int64_t startMs) : ms_(startMs) {}
  std::int64_t NowMs() const override { return ms_.load(std::memory_order_relaxed); }
  void Advance(std::chrono::milliseconds by) { ms_.fetch_add(by.count(), std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> ms_;
};

}  // namespace cloud
