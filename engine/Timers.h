#pragma once
// One-shot timers in game seconds. They are never cancelled; several may run for one purpose.
#include <functional>

namespace engine {

class Timers {
public:
  // Runs `action` once, on the first frame whose game time reaches now + seconds. A timer added while timers
  // run fires in a later frame.
  static void Add(float seconds, std::function<void()> action);
  static int pendingCount();
};

} // namespace engine
