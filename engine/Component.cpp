/*
 * Delivers a component's enable and disable hooks and ties its tasks and lifetime token to its
 * existence. wasActive_ holds the last state delivered, so SetEnabled and RunAwake call a hook
 * only when that state changes.
 */
#include "engine/Component.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Lifetime.h"
#include "engine/Timers.h"

namespace engine {

Component::~Component() {
  if (life_) life_->alive = false;
  Engine::Get().StopTasksOf(this);
  Engine::Get().UnregisterComponent(this);
  ForgetOwner(this);
}

std::shared_ptr<const Lifetime> Component::LifetimeToken() {
  if (!life_) life_ = std::make_shared<Lifetime>();
  return life_;
}

void Component::After(float seconds, std::function<void()> fn) { Timers::Add(this, seconds, std::move(fn)); }

RectTransform& Component::rect() const { return gameObject_->rect; }
Context* Component::context() const { return gameObject_ ? gameObject_->context() : nullptr; }

bool Component::isActiveAndEnabled() const { return enabled_ && gameObject_ && gameObject_->activeInHierarchy(); }

void Component::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  Engine::MarkDirty();
  // Before Awake only the flag is kept; RunAwake reads it later.
  if (!awoken_) return;
  bool want = isActiveAndEnabled();
  if (want == wasActive_) return;
  wasActive_ = want;
  if (want) {
    OnEnable();
  } else {
    StopAllCoroutines();
    OnDisable();
  }
}

void Component::RunAwake(Component* c) {
  if (c->awoken_) return;
  c->awoken_ = true;
  c->Awake();
  // awoken_ is already set while Awake runs, so an Awake that disables and re-enables the
  // component gets OnEnable from SetEnabled; testing wasActive_ prevents a second call.
  if (c->isActiveAndEnabled() && !c->wasActive_) {
    c->wasActive_ = true;
    c->OnEnable();
  }
}

CoroutineId Component::StartCoroutine(Task task) { return Engine::Get().StartTask(this, std::move(task)); }
void Component::StopCoroutine(CoroutineId id) { Engine::Get().StopTask(id); }
void Component::StopAllCoroutines() { Engine::Get().StopTasksOf(this); }

} // namespace engine
