#pragma once
// Weak references to scene objects and components: a Ref answers none once its target is destroyed, so a
// binding or a pending callback that outlives its target finds it gone instead of calling into freed memory.
#include <functional>
#include <memory>
#include <utility>

namespace engine {

// What the engine keeps of a keyed listener (engine/Event.h) to drop it when its owner goes.
struct ListenerSlot {
  bool alive = true;
};
// Ties a listener to its owner. ForgetOwner, which a component and an object call when they are destroyed
// (and any other owner of timers or listeners from its destructor), marks every listener of the owner dead
// and cancels the owner's timers.
void TrackOwnedListener(const void* owner, std::weak_ptr<ListenerSlot> slot);
void ForgetOwner(const void* owner);

// Shared between a target and the refs to it; the target clears it when it goes.
struct Lifetime {
  bool alive = true;
};

template <class T>
class Ref {
public:
  Ref() = default;
  // T is a Component or a GameObject (anything with LifetimeToken()).
  explicit Ref(T* target) : target_(target), life_(target ? target->LifetimeToken() : nullptr) {}
  T* get() const { return life_ && life_->alive ? target_ : nullptr; }
  explicit operator bool() const { return get() != nullptr; }

private:
  T* target_ = nullptr;
  std::shared_ptr<const Lifetime> life_;
};

// `fn` later, only while the target lives: the form for callbacks handed to other layers (a video's reward,
// an offer screen's buttons) that may outlive the component that made them.
template <class T, class F>
std::function<void()> WhileAlive(T* target, F fn) {
  return [ref = Ref<T>(target), fn = std::move(fn)] {
    if (ref) fn();
  };
}

} // namespace engine
