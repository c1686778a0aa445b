#pragma once
// Game time, advanced by the frame loop.
namespace engine {

struct Time {
  static inline float deltaTime = 0;  // seconds of the current frame
  static inline double time = 0;      // game seconds since the run started
  static inline int frameCount = 0;   // frames run so far
};

} // namespace engine
