/*
 * Moves widget values a little each frame: an image's fill from one amount to another, and an
 * object's scale back to its rest value. Both components add up frame time in Update, ease it, and
 * request another frame only while unfinished. The fill is started by Play, while the spring
 * starts itself on seeing a scale it did not set.
 */
#include "fx/Tweens.h"

#include "engine/Engine.h"
#include "engine/Feedback.h"
#include "engine/Prefab.h"
#include "engine/Time.h"
#include "engine/Widgets.h"

#include <algorithm>
#include <cmath>

void FillTween::Play(float from, float to) {
  from_ = from;
  to_ = to;
  t_ = 0;
  running_ = true;
  Apply();
}

void FillTween::Update() {
  if (!running_) return;
  t_ += engine::Time::deltaTime;
  Apply();
  if (t_ >= kDuration)
    running_ = false;
  else
    engine::Engine::RequestFrame();
}

void FillTween::Apply() {
  auto* image = GetComponent<engine::Image>();
  if (!image) return;
  // The clamp makes the last step land exactly on to_. From 0.2 to 0.8, half the time gives k =
  // 0.875 and a fill of 0.725.
  const float k = engine::EvaluateEase(engine::TweenEase::OutCubic, std::min(1.0f, t_ / kDuration));
  image->SetFillAmount(from_ + (to_ - from_) * k);
}

void ScaleSpring::Bind(engine::Binder& b) {
  b.Field("restScale", restScale);
  b.Field("duration", duration);
}

void ScaleSpring::Update() {
  auto near = [](engine::Vector2 a, engine::Vector2 b) {
    return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f;
  };
  const engine::Vector2 s = rect().localScale();
  // last_ is what this spring wrote itself, so any other scale came from outside and restarts it.
  if (!animating_ || !near(s, last_)) {
    // Someone moved the scale away from rest: spring back from there.
    if (near(s, restScale)) {
      animating_ = false;
      return;
    }
    from_ = s;
    elapsed_ = 0;
    animating_ = true;
  }
  elapsed_ += engine::Time::deltaTime;
  const float t = duration > 0 ? std::min(1.0f, elapsed_ / duration) : 1.0f;
  const float e = engine::EvaluateEase(engine::TweenEase::OutBack, t);
  // OutBack overshoots rest before settling; the end is set exactly.
  last_ = t >= 1 ? restScale
                 : engine::Vector2{from_.x + (restScale.x - from_.x) * e, from_.y + (restScale.y - from_.y) * e};
  rect().SetLocalScale(last_);
  if (t >= 1)
    animating_ = false;
  else
    engine::Engine::RequestFrame();
}

void RegisterTweens() {
  engine::ComponentRegistry::Register<FillTween>("FillTween");
  engine::ComponentRegistry::Register<ScaleSpring>("ScaleSpring");
}
