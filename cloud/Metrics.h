#pragma once
// Request counts, errors and latency histograms by route, in the Prometheus text format.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <memory>
#include <vector>

namespace cloud {

class Metrics {
 public:
  static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                      0.05,   0.1,   0.25,   0.5,   1,    2.5};
  // labels: the routes' names (Service::Labels()); the last one counts what no other label names.
  explicit Metrics(std::vector<std::string_view> labels);
  std::size_t RouteIndex(std::string_view route) const;

  void Record(std::size_t route, int status, double seconds);
  void ConnectionOpened() { connections_.fetch_add(1, std::memory_order_relaxed); }
  // Needs one matching ConnectionOpened, or the gauge drifts.
  void ConnectionClosed() { connections_.fetch_sub(1, std::memory_order_relaxed); }
  void SlowDropped() { slowDropped_.fetch_add(1, std::memory_order_relaxed); }
  std::int64_t Connections() const { return connections_.load(std::memory_order_relaxed); }
  std::string Text() const;

 private:
  struct Route {
    std::atomic<std::uint64_t> requests{0}, errors{0}, clientErrors{0};
    // One more than the bounds, for durations above 2.5 s.
    std::array<std::atomic<std::uint64_t>, kBuckets.size() + 1> buckets{};
    std::atomic<std::uint64_t> micros{0};
  };
  std::vector<std::string_view> labels_;
  std::unique_ptr<Route[]> routes_;
  std::atomic<std::int64_t> connections_{0};
  std::atomic<std::uint64_t> slowDropped_{0};
};

}  // namespace cloud
