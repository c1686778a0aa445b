#pragma once
// Small tweens of widgets, for templates and screens alike.
#include "engine/Component.h"
#include "engine/Math.h"

// Fills its object's image from one amount to another over a moment (a level bar rising to its new place);
// a new target while it runs carries on from where the fill stands.
class FillTween : public engine::Component {
public:
  const char* TypeName() const override { return "FillTween"; }
  void Play(float from, float to);
  void Retarget(float to) { to_ = to; }
  bool running() const { return running_; }
  void Update() override;

private:
  static constexpr float kDuration = 0.6f;
  void Apply();
  float from_ = 0, to_ = 0, t_ = 0;
  bool running_ = false;
};

// Brings its object's scale back to rest with a short spring whenever something sets it elsewhere (a red
// bag that pops).
class ScaleSpring : public engine::Component {
public:
  const char* TypeName() const override { return "ScaleSpring"; }
  engine::Vector2 restScale{1, 1};
  float duration = 0.35f;
  void Bind(engine::Binder& b) override;
  void Update() override;

private:
  engine::Vector2 from_{1, 1}, last_{1, 1};
  float elapsed_ = 0;
  bool animating_ = false;
};

// Registers both with the prefab loader (again is harmless).
void RegisterTweens();
