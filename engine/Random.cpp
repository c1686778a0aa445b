/*
 * Every draw shares one generator, created and clock-seeded on first use, so a seed call restarts
 * the sequence for all callers.
 */
#include "engine/Random.h"

#include <chrono>
#include <random>

namespace engine {
namespace {
std::mt19937_64& Engine() {
  static std::mt19937_64 e{static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
  return e;
}
} // namespace

void Random::Seed(uint64_t seed) { Engine().seed(seed); }
void Random::SeedFromClock() {
  Engine().seed(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
}
float Random::Percent() { return Range(0.0f, 100.0f); }
float Random::Range(float min, float max) {
  if (!(max > min)) return min;
  float v = std::uniform_real_distribution<float>(min, max)(Engine());
  return v < max ? v : min; // float rounding may touch max
}
int Random::Range(int min, int max) {
  if (max <= min) return min;
  // The library's upper bound is inclusive, hence max - 1: Range(0, 3) yields 0, 1 or 2.
  return std::uniform_int_distribution<int>(min, max - 1)(Engine());
}

} // namespace engine
