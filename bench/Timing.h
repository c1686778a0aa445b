#pragma once
// What every timed benchmark prints: a sample's median, 99th percentile, minimum and maximum.
#include <algorithm>
#include <chrono>
#include <vector>

namespace benchtime {

using Clock = std::chrono::steady_clock;

struct Stats {
  double median = 0, p99 = 0, min = 0, max = 0;
};

inline Stats Summarise(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)], v.front(), v.back()};
}

inline double Micros(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

} // namespace benchtime
