/*
 * Scales each interleaved frame by one gain shared by its channels and carried from call to call;
 * it falls at once when a peak would pass the ceiling and then climbs back towards 1.
 */
#include "engine/sdl/MixLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine::sdl {

MixLimiter::MixLimiter(int rate, float ceiling, float releaseSeconds)
    : ceiling_(std::clamp(ceiling, 0.01f, 1.0f)),
      release_(1.0f - std::exp(-1.0f / (std::max(1.0f, static_cast<float>(rate)) * std::max(0.001f, releaseSeconds)))) {
}

void MixLimiter::Process(int16_t* samples, std::size_t frames, int channels) {
  const float limit = ceiling_ * 32767.0f;
  const auto width = static_cast<std::size_t>(std::max(1, channels));
  for (std::size_t f = 0; f < frames; ++f) {
    int16_t* frame = samples + f * width;
    // Held as int because the magnitude of -32768 does not fit in int16_t.
    int peak = 0;
    for (std::size_t c = 0; c < width; ++c) peak = std::max(peak, std::abs(static_cast<int>(frame[c])));
    gain_ += (1.0f - gain_) * release_;
    // With a ceiling of 0.8413951 the limit is about 27570, so a peak of 32767 at full gain brings
    // the gain down to about 0.841.
    if (static_cast<float>(peak) * gain_ > limit) gain_ = limit / static_cast<float>(peak);
    if (gain_ >= 0.9999f) continue;
    for (std::size_t c = 0; c < width; ++c)
      frame[c] = static_cast<int16_t>(std::lround(static_cast<float>(frame[c]) * gain_));
  }
}

} // namespace engine::sdl
