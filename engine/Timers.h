#pragma once
// One-shot timers in game seconds. A timer may have an owner (a component, an object, any address whose
// holder calls Cancel): all of an owner's timers go when the owner is destroyed, and a named timer of an
// owner is replaced when it is added again.
#include <functional>
#include <string>

namespace engine {

class Timers {
public:
  // Runs `action` once, on the first frame whose game time reaches now + seconds. A timer added while timers
  // run fires in a later frame.
  static void Add(float seconds, std::function<void()> action);
  // The same, owned: cancelled with its owner. Several unnamed timers of one owner may run at once.
  static void Add(const void* owner, float seconds, std::function<void()> action);
  // Owned and named: adding it again replaces the pending one (which then never runs).
  static void Add(const void* owner, std::string name, float seconds, std::function<void()> action);
  // Cancels the owner's timer of that name, or every timer of the owner.
  static void Cancel(const void* owner, const std::string& name);
  static void CancelAll(const void* owner);
  static int pendingCount();
  // Whether the owner has a pending timer of that name.
  static bool Pending(const void* owner, const std::string& name);
};

} // namespace engine
