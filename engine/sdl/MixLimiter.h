#pragma once
// A peak limiter on the mixed sound: many effects at once (a burst of taps) sum past full scale, and the
// player hears that as a crack. The gain drops at once to keep every sample under the ceiling and comes back
// over a short release, so a lone effect passes untouched.
#include <cstddef>
#include <cstdint>

namespace engine::sdl {

class MixLimiter {
public:
  // ceiling: the largest sample level allowed, as a fraction of full scale.
  MixLimiter(int rate, float ceiling, float releaseSeconds = 0.08f);
  // Limits interleaved 16-bit frames in place.
  void Process(int16_t* samples, std::size_t frames, int channels);
  float gain() const { return gain_; }

private:
  float ceiling_;
  float release_; // the share of the way back to unity gain made per frame
  float gain_ = 1;
};

// −1.5 dBFS: under −1 dBFS with room for the rounding of the output's samples.
inline constexpr float kMixCeiling = 0.8413951f;

} // namespace engine::sdl
