#pragma once
// The game's one random source. Seedable for repeatable runs; seeded from the clock otherwise.
#include <cstdint>

namespace engine {

class Random {
public:
  static void Seed(uint64_t seed);
  static void SeedFromClock();
  // A uniform real in [0, 100): chances are percentages compared with this.
  static float Percent();
  // A uniform real in [min, max).
  static float Range(float min, float max);
  // A uniform integer in [min, max); answers min when max <= min.
  static int Range(int min, int max);
};

} // namespace engine
