/*
 * Keeps per-route counters that many threads may update without a lock, and renders them as text
 * for a scraper. RouteIndex turns a route name into the slot that Record takes, and Record adds
 * one answer to that slot. Text reads the same atomics one by one while updates go on, so its
 * figures are not a single snapshot.
 */
#include "cloud/Metrics.h"

#include <fmt/format.h>

namespace cloud {

// The member labels_ is declared before routes_, so it is already filled when its size is used
// here; the parameter has been moved from by then. Only views are kept, so the label texts must
// outlive this object.
Metrics::Metrics(std::vector<std::string_view> labels)
    : labels_(std::move(labels)), routes_(std::make_unique<Route[]>(labels_.size())) {}

std::size_t Metrics::RouteIndex(std::string_view route) const {
  for (std::size_t i = 0; i < labels_.size(); ++i)
    if (labels_[i] == route) return i;
  return labels_.size() - 1;
}

// The index is not checked, so it must come from RouteIndex.
void Metrics::Record(std::size_t route, int status, double seconds) {
  Route& r = routes_[route];
  r.requests.fetch_add(1, std::memory_order_relaxed);
  if (status >= 500) r.errors.fetch_add(1, std::memory_order_relaxed);
  else if (status >= 400) r.clientErrors.fetch_add(1, std::memory_order_relaxed);
  // Finds the first bound not below the time: 0.003 s passes 0.0005, 0.001 and 0.0025 and lands in
  // slot 3 (0.005). Above 2.5 s, b ends at 12, the extra slot.
  std::size_t b = 0;
  while (b < kBuckets.size() && seconds > kBuckets[b]) ++b;
  r.buckets[b].fetch_add(1, std::memory_order_relaxed);
  r.micros.fetch_add(static_cast<std::uint64_t>(seconds * 1e6), std::memory_order_relaxed);
}

std::string Metrics::Text() const {
  std::string out;
  out += "# HELP blessing_cloud_requests_total Requests answered, by route.\n"
         "# TYPE blessing_cloud_requests_total counter\n";
  for (std::size_t i = 0; i < labels_.size(); ++i)
    out += fmt::format("blessing_cloud_requests_total{{route=\"{}\"}} {}\n", labels_[i], routes_[i].requests.load());
  out += "# HELP blessing_cloud_errors_total Requests answered with an error status, by route and class.\n"
         "# TYPE blessing_cloud_errors_total counter\n";
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    out += fmt::format("blessing_cloud_errors_total{{route=\"{}\",class=\"4xx\"}} {}\n", labels_[i],
                       routes_[i].clientErrors.load());
    out += fmt::format("blessing_cloud_errors_total{{route=\"{}\",class=\"5xx\"}} {}\n", labels_[i],
                       routes_[i].errors.load());
  }
  out += "# HELP blessing_cloud_request_duration_seconds Time from the whole request to its answer.\n"
         "# TYPE blessing_cloud_request_duration_seconds histogram\n";
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    // Record raises one slot per request, but the format wants each bucket to include the smaller
    // ones, hence the running sum.
    std::uint64_t cumulative = 0;
    for (std::size_t b = 0; b <= kBuckets.size(); ++b) {
      cumulative += routes_[i].buckets[b].load();
      std::string le = b < kBuckets.size() ? fmt::format("{}", kBuckets[b]) : "+Inf";
      out += fmt::format("blessing_cloud_request_duration_seconds_bucket{{route=\"{}\",le=\"{}\"}} {}\n",
                         labels_[i], le, cumulative);
    }
    out += fmt::format("blessing_cloud_request_duration_seconds_sum{{route=\"{}\"}} {}\n", labels_[i],
                       static_cast<double>(routes_[i].micros.load()) / 1e6);
    // Taken from the bucket sum, not from requests, so it equals the +Inf bucket even when Record
    // runs meanwhile.
    out += fmt::format("blessing_cloud_request_duration_seconds_count{{route=\"{}\"}} {}\n", labels_[i],
                       cumulative);
  }
  out += "# HELP blessing_cloud_connections Open client connections.\n# TYPE blessing_cloud_connections gauge\n";
  out += fmt::format("blessing_cloud_connections {}\n", connections_.load());
  out += "# HELP blessing_cloud_slow_dropped_total Connections dropped for not sending a request in time.\n"
         "# TYPE blessing_cloud_slow_dropped_total counter\n";
  out += fmt::format("blessing_cloud_slow_dropped_total {}\n", slowDropped_.load());
  return out;
}

}  // namespace cloud
